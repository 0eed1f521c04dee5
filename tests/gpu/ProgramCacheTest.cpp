// The program cache (sharing, cached failures, build options) and the
// kernel source (chunk assembly with conditionals, defines, device names).
#include <stdexcept>

#include "GpuTestSupport.h"
#include "image/Exception.h"

namespace gputest {
namespace {

using OV::GPGPU::buildProgram;
using OV::GPGPU::findProgram;
using OV::Image::KernelChunk;
using OV::Image::ProgramHandle;

using Programs = GpuFixture;

// Each case keys its build by its own label. No case therefore finds an earlier case's cached
// program, and each adds exactly one device build. The expected texts show the rules. A
// non-identity channel order adds two swizzle defines. A scale other than 1 adds PIXEL_SCALE:
// 8-bit white 510 gives 510 / 255 = 2, and 16-bit white 65535 gives 1, so nothing is added. Any
// extra options come first.
TEST_F(Programs, BuildOptions) {
    const struct {
        const char* what;
        bool swizzle;
        std::uint8_t order;
        std::int32_t type;
        std::int32_t white;
        const char* source;
        const char* extra;
        bool want;
        bool expectOptions;
        const char* options;
    } cases[] = {
        {"permutation 1,2,3,0", true, 108, 0, 0, "src", nullptr, true, true,
         "-D PIXEL_SWIZZLE=yzwx -D PIXEL_SWIZZLE1=wxyz"},
        {"identity: no swizzle", true, 27, 0, 0, "src", nullptr, true, false, ""},
        {"reversed 3,2,1,0 after extra options", true, 0xE4, 0, 0, "src", "-O2", true, true,
         "-O2 -D PIXEL_SWIZZLE=wzyx -D PIXEL_SWIZZLE1=wzyx"},
        {"alpha first 3,0,1,2", true, 0xC6, 0, 0, "src", nullptr, true, true,
         "-D PIXEL_SWIZZLE=wxyz -D PIXEL_SWIZZLE1=yzwx"},
        {"float scale 2", true, 27, 5, 2, "src", nullptr, true, true, "-D PIXEL_SCALE=2.000000f"},
        {"8-bit white 510", true, 27, 0, 510, "src", "-x", true, true, "-x -D PIXEL_SCALE=2.000000f"},
        {"16-bit white 65535: scale 1", true, 27, 2, 65535, "src", nullptr, true, false, ""},
        {"prebuilt source", true, 108, 5, 2, "BUILT abc", "-O2", true, true, "-O2"},
        {"prebuilt, no extra", true, 108, 5, 2, "BUILT abc", nullptr, true, false, ""},
        {"options not wanted", true, 108, 0, 0, "src", "-O2", false, true, "-O2"},
        {"swizzle flag clear", false, 108, 5, 2, "src", nullptr, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.kernelSwizzle = c.swizzle;
        context.deviceFormat.orderCode = c.order;
        context.deviceFormat.channelType = c.type;
        context.deviceFormat.white = c.white;
        ProgramHandle handle;
        const std::size_t before = device.builds().size();
        // The device log records whether options were passed, their text, any auxiliary text and
        // the source as built.
        EXPECT_FALSE(buildProgram(&context, handle, c.what, c.source, "", c.extra, c.want, false, false));
        ASSERT_EQ(device.builds().size(), before + 1);
        const auto& build = device.builds().back();
        EXPECT_EQ(build.hasOptions, c.expectOptions);
        EXPECT_EQ(build.options, c.options);
        EXPECT_FALSE(build.hasAuxiliary);
        EXPECT_EQ(build.source, c.source);
    }
}

// Both invert nodes ask for key "k.invert". The second compile therefore finds the first's program
// in the context's cache: one device build, one shared object, and a count of 3.
TEST_F(Programs, SharedByKeyAndBuiltOnce) {
    Graph g;
    auto input = bitmap(2, 2);
    Layer in(&host, input.get());
    auto* leaf = g.add<OV::Image::FilterLayer<Host>>(&in);
    auto* a = g.add<InvertNode>(leaf, -1);
    auto* b = g.add<InvertNode>(a, -1);
    a->compileKernel(host, &context, PixelFormat{});
    b->compileKernel(host, &context, PixelFormat{});
    EXPECT_EQ(device.builds().size(), 1u);
    ASSERT_NE(a->program.deviceProgram(), nullptr);
    EXPECT_EQ(a->program.object, b->program.object);
    EXPECT_EQ(a->program.count->load(), 3);  // both nodes and the cache
    EXPECT_EQ(a->processingMode(&context), OV::Image::kModeKernel);
    // A record with both a source text and chunks compiles nothing.
    class Both : public InvertNode {
    public:
        using InvertNode::InvertNode;
        // The table is one chunk followed by the null terminator. Only the presence of both a
        // source text and chunks matters here: the program stays empty and the node falls back to
        // the processor.
        KernelRecord kernelSource(Host&, GpuContext*, const PixelFormat&) override {
            static const unsigned char bytes[] = {0};
            static const KernelChunk table[] = {{bytes, 1}, {nullptr, 0}};
            KernelRecord r;
            r.key = "both";
            r.source = "invert";
            r.chunks.entries = table;
            return r;
        }
    };
    auto* c = g.add<Both>(b, -1);
    c->compileKernel(host, &context, PixelFormat{});
    EXPECT_EQ(device.builds().size(), 1u);
    EXPECT_TRUE(c->program.empty());
    EXPECT_EQ(c->processingMode(&context), OV::Image::kModeProcessor);
}

// "no such kernel" is not registered on the device, so the build yields no program. That null
// result is cached under "k.unknown", so the second node triggers no second build, and both nodes
// render on the processor. The auxiliary text still reaches the one build.
TEST_F(Programs, UnknownSourceIsCachedAsNullAndRendersOnTheProcessor) {
    class Unknown : public InvertNode {
    public:
        using InvertNode::InvertNode;
        KernelRecord kernelSource(Host&, GpuContext*, const PixelFormat&) override {
            KernelRecord r;
            r.key = "k.unknown";
            r.source = "no such kernel";
            r.auxiliary = "aux";
            return r;
        }
    };
    Graph g;
    auto input = bitmap(2, 2);
    Layer in(&host, input.get());
    auto* leaf = g.add<OV::Image::FilterLayer<Host>>(&in);
    auto* a = g.add<Unknown>(leaf, -1);
    auto* b = g.add<Unknown>(a, -1);
    a->compileKernel(host, &context, PixelFormat{});
    b->compileKernel(host, &context, PixelFormat{});
    ASSERT_EQ(device.builds().size(), 1u);
    EXPECT_EQ(device.builds()[0].auxiliary, "aux");
    EXPECT_EQ(a->program.deviceProgram(), nullptr);
    EXPECT_EQ(a->processingMode(&context), OV::Image::kModeProcessor);
    EXPECT_EQ(b->processingMode(&context), OV::Image::kModeProcessor);
}

TEST_F(Programs, ABuildThatThrowsIsReportedOnTheNextCheckedLookUp) {
    // The device fails entry 23 with code 4, which throwError raises as OV::Exception, matching
    // the catch below.
    device.failEntry(23, 1, &gpuHost, 4);
    ProgramHandle handle;
    try {
        buildProgram(&context, handle, "k.broken", "invert", "", nullptr, true, false, false);
        FAIL() << "the build should have thrown";
    } catch (const OV::Exception& e) {
        EXPECT_STREQ(e.what(), "device entry 23 failed");
    }
    // Failures are cleared, so the throw that follows can come only from the cached failure. The
    // device log still holds the single first build at the end.
    device.clearFailures();
    ProgramHandle again;
    try {
        buildProgram(&context, again, "k.broken", "invert", "", nullptr, true, true, true);
        FAIL() << "the cached failure should have been reported";
    } catch (const OV::Exception& e) {
        EXPECT_STREQ(e.what(), "Previous build failure: k.broken");
    }
    // A checked look-up of the failed key throws as well.
    EXPECT_THROW(findProgram(&context, again, "k.broken", true), OV::Exception);
    // Without the check the empty handle is found and shared.
    EXPECT_TRUE(findProgram(&context, again, "k.broken", false));
    EXPECT_TRUE(again.empty());
    // A key never built is simply not found: false, no throw.
    EXPECT_FALSE(findProgram(&context, again, "k.other", true));
    EXPECT_EQ(device.builds().size(), 1u);
}

TEST(ProgramCacheRefusals, NullContextOrTable) {
    ProgramHandle handle;
    // A default context has no device table, and every entry point refuses it just as it refuses a
    // null context.
    GpuContext noTable;
    EXPECT_THROW(findProgram(nullptr, handle, "k", false), std::invalid_argument);
    EXPECT_THROW(findProgram(&noTable, handle, "k", false), std::invalid_argument);
    EXPECT_THROW(buildProgram(&noTable, handle, "k", "s", "", nullptr, true, false, false), std::invalid_argument);
}

// ---- kernel source ----

// Chunks stored as the library stores them: scrambled, each with a terminator.
struct ChunkTable {
    // Each text is scrambled byte by byte and followed by a scrambled terminator, so every stored
    // size is the text length plus 1.
    explicit ChunkTable(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) {
            std::vector<unsigned char> bytes;
            for (char ch : t) bytes.push_back(OV::GPGPU::scrambleKernelByte(static_cast<unsigned char>(ch)));
            bytes.push_back(OV::GPGPU::scrambleKernelByte(0));
            // "<empty>" stores no bytes at all, not even the terminator. Its entry then points at
            // the static empty array with size 0.
            if (t == "<empty>") bytes.clear();
            storage.push_back(std::move(bytes));
        }
        for (const auto& s : storage) entries.push_back(KernelChunk{s.empty() ? empty : s.data(), s.size()});
        // The null, zero-size entry marks the end of the table.
        entries.push_back(KernelChunk{nullptr, 0});
    }
    static constexpr unsigned char empty[1] = {0};
    std::vector<std::vector<unsigned char>> storage;
    std::vector<KernelChunk> entries;
};

// Directive chunks are always kept. Only the chunks inside a branch resolved as false are dropped,
// and a name not among the defines keeps both branches. Worked case "X not Y": X=1 keeps "b;", Y=0
// drops "c;" and keeps "d;", and the outer "#else" drops "e;".
TEST(KernelSource, AssemblyResolvesConditionals) {
    const std::vector<std::string> nested = {"a;", "#ifdef X", "b;", "#ifdef Y", "c;", "#else", "d;",
                                             "#endif", "#else", "e;", "#endif", "f;"};
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        std::map<std::string, std::int32_t> defines;
        std::string expected;
    } cases[] = {
        {"no defines: nothing resolved", nested, {}, "a;#ifdef Xb;#ifdef Yc;#elsed;#endif#elsee;#endiff;"},
        {"X and Y", nested, {{"X", 1}, {"Y", 1}}, "a;#ifdef Xb;#ifdef Yc;#else#endif#else#endiff;"},
        {"X not Y", nested, {{"X", 1}, {"Y", 0}}, "a;#ifdef Xb;#ifdef Y#elsed;#endif#else#endiff;"},
        // An "#ifdef" inside a dropped region never re-enables its chunks.
        {"not X, Y", nested, {{"X", 0}, {"Y", 1}}, "a;#ifdef X#ifdef Y#else#endif#elsee;#endiff;"},
        {"unknown name keeps both branches", {"#ifdef Q", "q;", "#else", "r;", "#endif"}, {{"X", 1}},
         "#ifdef Qq;#elser;#endif"},
        {"blanks around the name", {"#ifdef  X \n", "x;", "#endif"}, {{"X", 0}}, "#ifdef  X \n#endif"},
        // Unmatched directives are ignored.
        {"stray #endif and #else", {"#endif", "#else", "a;", "#ifdef X", "b;", "#endif", "#endif", "c;"},
         {{"X", 0}}, "#endif#elsea;#ifdef X#endif#endifc;"},
        {"empty chunks skipped", {"a;", "<empty>", "b;"}, {{"X", 1}}, "a;b;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkTable table(c.chunks);
        KernelRecord record;
        record.chunks.entries = table.entries.data();
        record.defines = c.defines;
        EXPECT_EQ(OV::GPGPU::kernelSourceText(record), c.expected);
        // The buffer holds exactly 1 + the sum of (length - 1) bytes of room.
        std::size_t room = 1;
        for (const auto& s : table.storage)
            if (!s.empty()) room += s.size() - 1;
        EXPECT_EQ(record.assembled.size(), room);
    }
    // A record with neither chunks nor source assembles to null and reads as an empty text.
    KernelRecord none;
    EXPECT_EQ(OV::GPGPU::assembleKernelSource(none), nullptr);
    EXPECT_EQ(OV::GPGPU::kernelSourceText(none), "");
}

// The define value is the inverse of the device's image-support answer: support 0 gives 1 and
// support 1 gives 0. The device's define name is added with the same value. Only the matching
// branch body then survives assembly.
TEST_F(Programs, DefinesFromTheDevice) {
    ChunkTable table({"#ifdef FAKE_IMAGE_SUPPORT", "fake;", "#else", "real;", "#endif"});
    const struct {
        int imageSupport;
        std::int32_t expected;
        std::string source;
    } cases[] = {{0, 1, "#ifdef FAKE_IMAGE_SUPPORTfake;#else#endif"},
                 {1, 0, "#ifdef FAKE_IMAGE_SUPPORT#elsereal;#endif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageSupport);
        device.setQuery(OV::Image::kQueryImageSupport, c.imageSupport);
        device.setDefineName("__FAKE_IMAGES");
        KernelRecord record;
        record.chunks.entries = table.entries.data();
        OV::GPGPU::setKernelDefines(record, context);
        EXPECT_EQ(record.defines, (std::map<std::string, std::int32_t>{{"FAKE_IMAGE_SUPPORT", c.expected},
                                                                      {"__FAKE_IMAGES", c.expected}}));
        EXPECT_EQ(OV::GPGPU::kernelSourceText(record), c.source);
    }
    // A record with a source text gets no defines.
    KernelRecord withText;
    withText.source = "text";
    withText.chunks.entries = table.entries.data();
    OV::GPGPU::setKernelDefines(withText, context);
    EXPECT_TRUE(withText.defines.empty());
}

TEST_F(Programs, CompileKernelBuildsTheAssembledSource) {
    // Static, because a local class's member can use the enclosing function's static variables but
    // not its automatic ones.
    static ChunkTable table({"#ifdef FAKE_IMAGE_SUPPORT", "fake ", "#else", "in", "#endif", "vert"});
    class Chunked : public InvertNode {
    public:
        using InvertNode::InvertNode;
        KernelRecord kernelSource(Host&, GpuContext*, const PixelFormat&) override {
            KernelRecord r;
            r.key = "k.chunked";
            r.chunks.entries = table.entries.data();
            return r;
        }
    };
    // The kernel is registered under the exact assembled text. A non-null program therefore shows
    // that this text, with the "in" branch kept, is what was built.
    device.registerKernel("#ifdef FAKE_IMAGE_SUPPORT#elsein#endifvert", invertKernel);
    Graph g;
    auto input = bitmap(2, 2);
    Layer in(&host, input.get());
    auto* leaf = g.add<OV::Image::FilterLayer<Host>>(&in);
    auto* a = g.add<Chunked>(leaf, -1);
    a->compileKernel(host, &context, PixelFormat{});
    ASSERT_EQ(device.builds().size(), 1u);
    EXPECT_NE(a->program.deviceProgram(), nullptr);
}

// The device writes into the buffer it is given, cut to one byte short of its size. "SHORT" (5
// characters) gets 34 bytes and so 33 'd's, while the 40-character name gets 41 bytes and 40 'd's.
// The call with its flag false makes no query, which is why only two sizes are logged.
TEST_F(Programs, DeviceDefineNameGetsTheBufferSize) {
    const std::string longName(40, 'N');
    device.setDefineName(std::string(50, 'd'));  // longer than any buffer it is given
    EXPECT_EQ(OV::GPGPU::deviceDefineName(context, "SHORT", false), "SHORT");
    EXPECT_EQ(OV::GPGPU::deviceDefineName(context, "SHORT", true), std::string(33, 'd'));
    EXPECT_EQ(OV::GPGPU::deviceDefineName(context, longName, true), std::string(40, 'd'));
    EXPECT_EQ(device.defineBufferSizes(), (std::vector<std::size_t>{34, 41}));
    device.setDefineName("");  // no translation: the name stays
    EXPECT_EQ(OV::GPGPU::deviceDefineName(context, "SHORT", true), "SHORT");
}

TEST(FormatString, FormatsOrGivesEmpty) {
    EXPECT_EQ(OV::GPGPU::formatString("%s_%d", "ccH", 2), "ccH_2");
    // "%f" gives six decimals, and the trailing "f" is copied as literal text.
    EXPECT_EQ(OV::GPGPU::formatString("-D PIXEL_SCALE=%ff", 0.5), "-D PIXEL_SCALE=0.500000f");
    // A text the C library cannot format: a wide character that the "C"
    // locale cannot write fails the formatting, and the answer is empty.
    EXPECT_EQ(OV::GPGPU::formatString("before %ls after", L"\u00e9"), "");
}

}  // namespace
}  // namespace gputest
