// vexel-render: its command line, its refusals (nothing written), and
// frames of a small PNG through the loaded module.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "host/PngIO.h"
#include "host/ReferenceHost.h"
#include "host/RenderTool.h"
#include "host/TestCard.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using RefHost::RenderOptions;
using RefHost::UsageError;
using RefHost::parseRenderOptions;

TEST(RenderToolOptions, DefaultsAndEveryOption) {
    const RenderOptions d = parseRenderOptions({});
    EXPECT_EQ(d.input, "");
    EXPECT_EQ(d.outDir, "out");
    EXPECT_EQ(d.firstFrame, 0);
    EXPECT_EQ(d.lastFrame, 47);
    EXPECT_EQ(d.depth, 8u);
    EXPECT_FALSE(d.argb);
    EXPECT_FALSE(d.premultiplied);
    EXPECT_FALSE(d.threads);
    EXPECT_FALSE(d.cpuMask);
    EXPECT_EQ(d.pngLevel, 1);

    const RenderOptions o = parseRenderOptions(
        {"-o", "frames", "-f", "3-9", "--set", "Vexel Time = 5", "--set=Unmasked=on", "--key", "Random Vexel@12=40",
         "--depth", "32", "--order=argb", "--premultiplied", "--threads", "7", "--isa", "sse4.1", "--png-level",
         "9", "in.png"});
    EXPECT_EQ(o.outDir, "frames");
    EXPECT_EQ(o.firstFrame, 3);
    EXPECT_EQ(o.lastFrame, 9);
    ASSERT_EQ(o.settings.size(), 2u);
    EXPECT_EQ(o.settings[0].name, "Vexel Time");
    EXPECT_EQ(o.settings[0].value, "5");
    EXPECT_EQ(o.settings[1].name, "Unmasked");
    EXPECT_EQ(o.settings[1].value, "on");
    ASSERT_EQ(o.keyframes.size(), 1u);
    EXPECT_EQ(o.keyframes[0].name, "Random Vexel");
    EXPECT_EQ(o.keyframes[0].frame, 12.0);
    EXPECT_EQ(o.keyframes[0].value, "40");
    EXPECT_EQ(o.depth, 32u);
    EXPECT_TRUE(o.argb);
    EXPECT_TRUE(o.premultiplied);
    EXPECT_EQ(o.threads, 7u);
    EXPECT_EQ(o.cpuMask, 0x540u);
    EXPECT_EQ(o.pngLevel, 9);
    EXPECT_EQ(o.input, "in.png");
    EXPECT_EQ(parseRenderOptions({"--png-level=0"}).pngLevel, 0);
    EXPECT_EQ(parseRenderOptions({"-f", "12"}).lastFrame, 12);
    EXPECT_EQ(parseRenderOptions({"--isa", "portable"}).cpuMask, 0u);
}

TEST(RenderToolOptions, BadCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},          {"-f", "5-2"},        {"-f", "x"},          {"-f", "-3"},
        {"-f", "0-1000000"},  {"--depth", "16"},    {"--order", "bgra"},  {"--threads", "0"},
        {"--threads", "2x"},  {"--isa", "avx2"},    {"--set", "Unmasked"}, {"--key", "Unmasked=on"},
        {"--key", "A@x=1"},   {"a.png", "b.png"},   {"-o"},               {"--out="},
        {"--png-level", "10"}, {"--png-level", "-1"}, {"--png-level", "x"}, {"--png-level", "1.5"},
        {"--png-level="},     {"--png-level", "01"}, {"--png-level"},   {"--module", ""},
        {"--module="},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_THROW(parseRenderOptions(args), UsageError) << line;
    }
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vexel-render-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), {"--quiet", "--module", VEXEL_MODULE_PATH});
        return RefHost::runVexelRender(args, out, err);
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    std::ostringstream out, err;
};

TEST_F(RenderTool, RefusalsWriteNothing) {
    const std::string frames = path("frames");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{path("missing.png")}, "cannot read"},
        {{"--set", "Flicker=3"}, "unknown parameter \"Flicker\""},
        {{"--set", "Vexel Time=500"}, "outside 1 to 100"},
        {{"--set", "Unmasked=maybe"}, "expected on or off"},
        {{"--set", "Vexel Time=fast"}, "not a number"},
        {{"--key", "Unmasked@3=perhaps"}, "expected on or off"},
        {{"--nonsense"}, "unknown option"},
        {{"--png-level", "10"}, "--png-level: must be a whole number from 0 to 9, got \"10\""},
        {{"--png-level=fast"}, "--png-level: must be a whole number from 0 to 9, got \"fast\""},
        {{"--module="}, "--module: empty file name"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-o", frames, "-f", "0-1"});
        EXPECT_EQ(run(args), 2) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(frames)) << c.message;
    }
    // A file that is not a PNG.
    { std::ofstream(path("text.png")) << "not a picture"; }
    EXPECT_EQ(run({"-o", frames, path("text.png")}), 2);
    EXPECT_FALSE(fs::exists(frames));
}

TEST_F(RenderTool, HelpNamesEveryOption) {
    EXPECT_EQ(run({"--help"}), 0);
    for (const char* option : {"--out", "--frames", "--set", "--key", "--depth", "--order", "--premultiplied",
                               "--texture", "--threads", "--isa", "--png-level"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
}

TEST_F(RenderTool, FramesOfAPngInEveryLayout) {
    RefHost::RgbaImage picture = RefHost::testCard(48, 30);
    RefHost::writePng(path("in.png"), picture);
    for (const std::vector<std::string>& layout :
         {std::vector<std::string>{}, {"--depth", "32"}, {"--order", "argb"}, {"--depth", "32", "--order", "argb"}}) {
        std::vector<std::string> args = {"-o", path("frames"), "-f", "0-2", "--set", "unmasked=ON", path("in.png")};
        args.insert(args.end(), layout.begin(), layout.end());
        ASSERT_EQ(run(args), 0) << err.str();
        for (int frame : {0, 1})
            EXPECT_EQ(RefHost::readPng(path("frames") + "/" + RefHost::frameFileName(frame)).pixels, picture.pixels);
        const RefHost::RgbaImage off = RefHost::readPng(path("frames/vexel-000002.png"));
        EXPECT_EQ(off.pixels, RefHost::PixelBytes(picture.pixels.size(), 0));
        fs::remove_all(path("frames"));
    }
}

TEST_F(RenderTool, KeyframedToggleSteps) {
    RefHost::writePng(path("in.png"), RefHost::testCard(40, 20));
    const auto checksums = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"-o", path("frames"), "-f", "0-1", "--checksums", path("in.png")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0) << err.str();
        std::vector<std::string> lines;
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        EXPECT_EQ(lines.size(), 2u);
        return lines;
    };
    const auto keyed = checksums({"--key", "Unmasked@0=off", "--key", "Unmasked@1=on"});
    const auto masked = checksums({"--set", "Unmasked=off"});
    const auto unmasked = checksums({"--set", "Unmasked=on"});
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed[0], masked[0]);
    EXPECT_EQ(keyed[1], unmasked[1]);
    EXPECT_NE(masked[1], unmasked[1]);
}

TEST_F(RenderTool, TexturesGiveTheBitmapPixels) {
    RefHost::writePng(path("in.png"), RefHost::testCard(64, 40));
    const auto checksums = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"-o", path("frames"), "-f", "0-2", "--checksums", "--premultiplied",
                                         path("in.png")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0) << err.str();
        return out.str();
    };
    // Whatever the layout in host memory, the pixels are the same.
    EXPECT_EQ(checksums({"--texture"}), checksums({"--order", "argb"}));
    EXPECT_EQ(checksums({"--texture"}), checksums({"--order", "rgba"}));
    EXPECT_EQ(checksums({"--texture", "--depth", "32"}), checksums({"--depth", "32"}));
}

// A PNG whose header declares width x height; its pixel data is that of 1x1.
void writeDeclaredSize(const std::string& path, std::uint32_t width, std::uint32_t height) {
    RefHost::writePng(path, RefHost::testCard(1, 1));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, width);
    put32(20, height);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// Sizes are checked from the header before anything is decoded or allocated,
// in 64 bits; a folder given as input is named as one.
TEST_F(RenderTool, OversizedAndFolderInputsAreRefusedInOneLine) {
    const std::string frames = path("frames");
    struct Case {
        std::uint32_t width, height;
        const char* message;
    } const cases[] = {
        {20000, 20000, "the image is 20000x20000 (400000000 pixels); at most 268435456 pixels (2^28) are rendered"},
        {65536, 65536, "the image is 65536x65536 (4294967296 pixels); at most 268435456 pixels (2^28) are rendered"},
        {16385, 16384, "the image is 16385x16384 (268451840 pixels); at most 268435456 pixels (2^28) are rendered"},
        {70000, 1, "the image is 70000x1; at most 65536 pixels on a side are rendered"},
    };
    for (const Case& c : cases) {
        writeDeclaredSize(path("big.png"), c.width, c.height);
        EXPECT_EQ(run({"-o", frames, path("big.png")}), 2);
        EXPECT_EQ(lines(err.str()), std::vector<std::string>{"vexel-render: cannot read " + path("big.png") + ": " +
                                                             c.message});
        EXPECT_FALSE(fs::exists(frames));
    }
    EXPECT_EQ(run({"-o", frames, dir.string()}), 2);
    EXPECT_EQ(lines(err.str()), std::vector<std::string>{"vexel-render: cannot read " + dir.string() +
                                                         ": it is a folder, not a PNG file"});
    EXPECT_FALSE(fs::exists(frames));
}

// The plug-in's own log lines carry the tool's name and the frame; a run
// whose first frame fails leaves none of the folders it made.
TEST_F(RenderTool, PluginMessagesNameTheFrameAndAFailedFirstFrameLeavesNoFolder) {
    RefHost::writePng(path("in.png"), RefHost::testCard(40, 20));
    const std::string frames = path("new/frames");
    out.str("");
    err.str("");
    const int status = RefHost::runVexelRender({"--quiet", "--module", VEXEL_MODULE_PATH, "-o", frames, "-f", "0-2",
                                                path("in.png")},
                                               out, err, [](RefHost::ReferenceHost& host) {
                                                   host.memory().failAllocationsFrom(1);
                                               });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines(err.str()),
              (std::vector<std::string>{"vexel-render: frame 0: Out of memory!", "vexel-render: frame 0 failed"}));
    EXPECT_FALSE(fs::exists(path("new")));
}

// A frame that cannot be written has its own exit status, named in --help.
TEST_F(RenderTool, WriteFailuresHaveTheirOwnExitStatus) {
    RefHost::writePng(path("in.png"), RefHost::testCard(40, 20));
    fs::create_directories(path("frames/vexel-000001.png"));  // frame 1 cannot take this name
    EXPECT_EQ(run({"-o", path("frames"), "-f", "0-2", path("in.png")}), 3);
    const std::vector<std::string> said = lines(err.str());
    ASSERT_EQ(said.size(), 1u) << err.str();
    EXPECT_EQ(said[0].rfind("vexel-render: frame 1: cannot write " + path("frames") + "/vexel-000001.png", 0), 0u)
        << said[0];
    EXPECT_TRUE(fs::exists(path("frames/vexel-000000.png")));
    EXPECT_FALSE(fs::exists(path("frames/vexel-000002.png")));
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("3 an output could not be written: a frame or the output folder"), std::string::npos);
}

TEST_F(RenderTool, KeyOverASetWarnsOncePerParameter) {
    RefHost::writePng(path("in.png"), RefHost::testCard(40, 20));
    EXPECT_EQ(run({"-o", path("frames"), "-f", "0", "--set", "Vexel Time=5", "--set", "Unmasked=on", "--key",
                   "vexel time@0=3", "--key", "Vexel Time@10=8", "--key", "Random Vexel@0=2", path("in.png")}),
              0);
    EXPECT_EQ(lines(err.str()), std::vector<std::string>{"vexel-render: warning: --key \"Vexel Time\" overrides its "
                                                         "--set value on every frame"});
}

// Pixels of no pattern: their PNG is larger than the pixels themselves.
RefHost::RgbaImage noise(std::uint32_t width, std::uint32_t height) {
    RefHost::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    std::mt19937 rng(5);
    for (std::uint8_t& b : image.pixels) b = static_cast<std::uint8_t>(rng());
    return image;
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// "vexel-NNNNNN.png CHECKSUM" lines: the checksum of the pixels each frame
// was rendered to, before encoding.
std::vector<std::pair<std::string, std::string>> checksumLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> v;
    for (const std::string& line : lines(text)) {
        const std::size_t space = line.find(' ');
        v.emplace_back(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    }
    return v;
}

// Every file decodes to the pixels rendered, at every compression level and
// in every processing layout; the level changes the size only.
TEST_F(RenderTool, WrittenPixelsAreTheRenderedOnesAtEveryLevel) {
    RefHost::writePng(path("in.png"), RefHost::testCard(96, 60));
    for (const std::vector<std::string>& layout :
         {std::vector<std::string>{}, {"--depth", "32"}, {"--order", "argb"}, {"--depth", "32", "--order", "argb"}}) {
        std::string first;
        for (const char* level : {"0", "1", "9"}) {
            std::vector<std::string> args = {"-o", path("frames"), "-f", "0-2", "--checksums", "--png-level", level,
                                             "--set", "Unmasked=on", path("in.png")};
            args.insert(args.end(), layout.begin(), layout.end());
            ASSERT_EQ(run(args), 0) << err.str();
            const auto sums = checksumLines(out.str());
            ASSERT_EQ(sums.size(), 3u) << out.str();
            for (const auto& [name, sum] : sums)
                EXPECT_EQ(RefHost::pixelChecksum(RefHost::readPng(path("frames") + "/" + name).pixels), sum)
                    << name << " at level " << level;
            if (first.empty()) first = out.str();
            EXPECT_EQ(out.str(), first) << "level " << level;
            fs::remove_all(path("frames"));
        }
    }
}

// Runs f with the process's standard error on a terminal (a pseudo-terminal),
// so that the tool keeps a progress line; what it writes still goes to `err`.
template <class F>
void withStderrOnATerminal(F f) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    f();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(terminal);
    ::close(master);
}

// Frames finish encoding in any order (on-frames take longer than the empty
// off-frames); the progress line, the checksums and the report follow the
// frame order all the same.
TEST_F(RenderTool, ProgressChecksumsAndReportInFrameOrder) {
    RefHost::writePng(path("in.png"), noise(160, 100));
    int status = -1;
    withStderrOnATerminal([&] {
        out.str("");
        err.str("");
        status = RefHost::runVexelRender(
            {"--module", VEXEL_MODULE_PATH, "-o", path("frames"), "-f", "3-14", "--checksums", path("in.png")}, out,
            err);
    });
    ASSERT_EQ(status, 0) << err.str();
    std::string expected;
    for (int frame = 3; frame <= 14; ++frame)
        expected += "\rvexel-render: frame " + std::to_string(frame) + " (" + std::to_string(frame - 2) + " of 12)";
    expected += "\nvexel-render: wrote 12 frames to " + path("frames") + "/ (vexel-000003.png ... vexel-000014.png)\n";
    EXPECT_EQ(err.str(), expected);
    const auto sums = checksumLines(out.str());
    ASSERT_EQ(sums.size(), 12u) << out.str();
    std::set<std::string> distinct;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(sums[std::size_t(i)].first, RefHost::frameFileName(3 + i));
        EXPECT_EQ(RefHost::pixelChecksum(RefHost::readPng(path("frames") + "/" + sums[std::size_t(i)].first).pixels),
                  sums[std::size_t(i)].second);
        distinct.insert(sums[std::size_t(i)].second);
    }
    EXPECT_GT(distinct.size(), 1u);  // on- and off-frames, or the order would show nothing
}

// A frame that cannot be written ends the run with status 3 wherever it
// falls, while later frames are already being encoded: the frames before it
// are written, none after it, and no temporary file is left.
TEST_F(RenderTool, AFrameThatCannotBeWrittenEndsTheRunInFrameOrder) {
    RefHost::writePng(path("in.png"), noise(96, 60));
    for (int bad : {0, 3, 7}) {
        const std::string badName = RefHost::frameFileName(bad);
        fs::create_directories(path("frames") + "/" + badName);  // a folder holds the name
        EXPECT_EQ(run({"-o", path("frames"), "-f", "0-7", "--checksums", path("in.png")}), 3) << bad;
        const std::vector<std::string> said = lines(err.str());
        ASSERT_EQ(said.size(), 1u) << err.str();
        EXPECT_EQ(said[0].rfind("vexel-render: frame " + std::to_string(bad) + ": cannot write " + path("frames") +
                                    "/" + badName + ": ",
                                0),
                  0u)
            << said[0];
        std::set<std::string> expected = {badName}, printed;
        for (int frame = 0; frame < bad; ++frame) expected.insert(RefHost::frameFileName(frame));
        EXPECT_EQ(filesIn(path("frames")), expected) << bad;
        for (const auto& line : checksumLines(out.str())) printed.insert(line.first);
        expected.erase(badName);
        EXPECT_EQ(printed, expected) << bad;
        fs::remove_all(path("frames"));
    }
}

// A write that fails part-way (here the file-size limit; a full disk fails
// the same way) leaves no partial file, and no folder the run made.
TEST_F(RenderTool, AWriteThatFailsPartWayLeavesNothing) {
    RefHost::writePng(path("in.png"), noise(128, 80));  // about 40 KB a frame
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit small = before;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = run({"-o", path("new/frames"), "-f", "0-3", "--set", "Unmasked=on", path("in.png")});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(lines(err.str()), std::vector<std::string>{"vexel-render: frame 0: cannot write " +
                                                         path("new/frames") + "/vexel-000000.png: File too large"});
    EXPECT_FALSE(fs::exists(path("new")));
}

// PNG files byte by byte: chunks with any length field, for the reader's cases.
std::string bigEndian32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A chunk whose length field says `declared` (the data's length unless
// given), with the checksum of what it holds.
std::string chunk(const std::string& type, const std::string& data, std::optional<std::uint32_t> declared = {}) {
    const std::string body = type + data;
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian32(declared.value_or(static_cast<std::uint32_t>(data.size()))) + body +
           bigEndian32(static_cast<std::uint32_t>(crc));
}
std::string ihdr(std::uint32_t width, std::uint32_t height, int depth = 8, int colourType = 6, int interlace = 0) {
    return chunk("IHDR", bigEndian32(width) + bigEndian32(height) +
                             std::string{char(depth), char(colourType), 0, 0, char(interlace)});
}
// The zlib stream of the filtered rows.
std::string deflated(const std::string& rows, int level = Z_DEFAULT_COMPRESSION) {
    std::string out(::compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(::compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                          static_cast<uLong>(rows.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}
const std::string kIend = chunk("IEND", "");

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Rows of a picture (filter byte 0 each) in `depth` 8 or 16: sample s of row
// y is value(y, s), times 257 at 16 bits, big-endian.
template <class Value>
std::string rows(std::uint32_t width, std::uint32_t height, int channels, int depth, Value value) {
    std::string bytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        bytes += '\0';
        for (std::uint32_t s = 0; s < width * std::uint32_t(channels); ++s) {
            const unsigned v = value(y, s);
            if (depth == 16) bytes += {char(v), char(v)};  // v * 257
            else bytes += char(v);
        }
    }
    return bytes;
}

// 16-bit samples without a colour-space chunk are sRGB-encoded, as 8-bit ones
// are: the same picture in 8 and 16 bits (samples v and v * 257) decodes and
// renders the same. A chunk that says the samples are linear (gAMA 1.0) still
// holds, at either depth; an sRGB chunk changes nothing.
TEST_F(RenderTool, SixteenBitSamplesAreSrgbUnlessTaggedOtherwise) {
    constexpr std::uint32_t kWidth = 256, kHeight = 4;
    const auto value = [](int channels) {
        return [channels](std::uint32_t y, std::uint32_t s) -> unsigned {
            const unsigned x = s / unsigned(channels), c = s % unsigned(channels);
            return c == 3 ? y * 85 : (x + c * 85 + y * 7) % 256;  // every value; alpha 0 to 255 by row
        };
    };
    const std::string linear = chunk("gAMA", bigEndian32(100000)), srgb = chunk("sRGB", std::string(1, '\0'));
    const auto picture = [&](int colourType, int channels, int depth, const std::string& tag) {
        const std::string file = path(("p" + std::to_string(colourType) + "-" + std::to_string(depth) +
                                       std::to_string(tag.size()) + ".png").c_str());
        writeBytes(file, kPngSignature + ihdr(kWidth, kHeight, depth, colourType) + tag +
                             chunk("IDAT", deflated(rows(kWidth, kHeight, channels, depth, value(channels)))) + kIend);
        return file;
    };
    for (const auto& [colourType, channels] : {std::pair{0, 1}, {2, 3}, {6, 4}}) {
        SCOPED_TRACE("colour type " + std::to_string(colourType));
        const RefHost::PixelBytes eightBit = RefHost::readPng(picture(colourType, channels, 8, "")).pixels;
        EXPECT_EQ(RefHost::readPng(picture(colourType, channels, 16, "")).pixels, eightBit);
        EXPECT_EQ(RefHost::readPng(picture(colourType, channels, 16, srgb)).pixels, eightBit);
        // Linear light: within a step of the 8-bit linear picture; the opaque
        // grey 128 (row 0, x 128) shows as 255 (128 / 255)^(1 / 2.2) = 186.4.
        const RefHost::PixelBytes linear8 = RefHost::readPng(picture(colourType, channels, 8, linear)).pixels,
                                        linear16 = RefHost::readPng(picture(colourType, channels, 16, linear)).pixels;
        ASSERT_EQ(linear16.size(), linear8.size());
        for (std::size_t i = 0; i < linear8.size(); ++i)
            ASSERT_LE(std::abs(int(linear16[i]) - int(linear8[i])), 1) << "sample " << i;
        if (colourType == 0) {
            EXPECT_EQ(linear16[128 * 4], 186);
        }
    }
    // Frames of the two depths are the same too.
    const auto frames = [&](const std::string& input) {
        EXPECT_EQ(run({"-o", path("frames"), "-f", "0-1", "--checksums", "--set", "Unmasked=on", input}), 0)
            << err.str();
        return out.str();
    };
    EXPECT_EQ(frames(picture(6, 4, 16, "")), frames(picture(6, 4, 8, "")));
}

// The decoder gets only the chunks it decodes with: text, suggested
// palettes, Exif and chunks unknown to it, before or after the image data,
// change nothing, nor does what follows the image data; a palette's
// transparency (tRNS) still counts.
TEST_F(RenderTool, ChunksTheDecoderHasNoUseForChangeNothing) {
    constexpr std::uint32_t kWidth = 16, kHeight = 8;
    const std::string header = kPngSignature + ihdr(kWidth, kHeight);
    const std::string image = chunk("IDAT", deflated(rows(kWidth, kHeight, 4, 8, [](std::uint32_t y, std::uint32_t s) {
                                        return (y * 31 + s * 7) % 256;
                                    })));
    writeBytes(path("plain.png"), header + image + kIend);
    const RefHost::PixelBytes plain = RefHost::readPng(path("plain.png")).pixels;
    const std::string extras = chunk("tEXt", std::string("Title\0a picture", 15)) +
                               chunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(5000, 'x'))) +
                               chunk("iTXt", std::string("Note\0\0\0\0\0words", 14)) +
                               chunk("sPLT", std::string("pal\0\x08", 5) + std::string(6, '\x10')) +
                               chunk("eXIf", "MM\0*") + chunk("vxLz", "unknown to every reader");
    const std::vector<std::pair<const char*, std::string>> files = {
        {"extras before the image data", header + extras + image + kIend},
        {"extras after the image data", header + image + extras + kIend},
        {"no IEND", header + image},
        {"bytes after IEND", header + image + kIend + "trailing"},
        {"a second picture after IEND",
         header + image + kIend + kPngSignature + ihdr(2, 2) +
             chunk("IDAT", deflated(rows(2, 2, 4, 8, [](std::uint32_t, std::uint32_t) { return 9u; }))) + kIend},
        {"a chunk after the image data claiming more than there is", header + image + chunk("tEXt", "a", 1u << 30)},
    };
    for (const auto& [what, bytes] : files) {
        writeBytes(path("extras.png"), bytes);
        try {
            EXPECT_EQ(RefHost::readPng(path("extras.png")).pixels, plain) << what;
        } catch (const RefHost::PngError& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    }
    // A 2-bit palette image with transparency among other chunks.
    const std::string palette = chunk("PLTE", std::string("\xff\0\0\0\xff\0\0\0\xff\x10\x20\x30", 12));
    const std::string alpha = chunk("tRNS", std::string("\x80\0\xff", 3));  // entry 3 opaque by default
    const std::string indices = rows(4, 1, 1, 8, [](std::uint32_t, std::uint32_t) { return 0b00011011u; });
    writeBytes(path("palette.png"), kPngSignature + ihdr(16, 1, 2, 3) + extras + palette + extras + alpha + extras +
                                        chunk("IDAT", deflated(indices)) + kIend);
    const std::vector<std::uint8_t> expected = {0xff, 0, 0,    0x80, 0,    0xff, 0,    0,
                                                0,    0, 0xff, 0xff, 0x10, 0x20, 0x30, 0xff};
    const RefHost::PixelBytes decoded = RefHost::readPng(path("palette.png")).pixels;
    ASSERT_EQ(decoded.size(), 16u * 4);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded.begin(), decoded.begin() + 16), expected);
}

// Files that are cut short, or whose chunks claim more than the file holds,
// or whose image data cannot inflate to the declared size, or whose chunks
// libpng could not take in that order or with that length: one line naming
// the file and saying it is not a complete (or not a valid) PNG, exit 2,
// nothing written.
struct BrokenPng {
    const char* name;
    std::string bytes;
    std::string reason;  // after "cannot read FILE: "
    bool claimsMuch = false;  // one the tool was found spending gigabytes on
};
std::vector<BrokenPng> brokenPngs() {
    const std::string header = kPngSignature + ihdr(4, 4);
    const std::string opaque = deflated(rows(64, 64, 4, 8, [](std::uint32_t, std::uint32_t) { return 200u; }));
    const std::string kFourBytes("\x78\x9c\x03\x00", 4);
    const std::string tenBytes = header + chunk("IDAT", "0123456789");
    const std::string gigabyte = ihdr(16384, 16384), someData = chunk("IDAT", deflated(std::string(100, '\0')));
    const std::string tooLong = bigEndian32(0x80000000u) + "IDAT" + std::string(8, '\0');
    std::vector<BrokenPng> pngs = {
        {"empty", "", "not a complete PNG: the file is empty"},
        {"signature", kPngSignature.substr(0, 5), "not a complete PNG: it ends inside the PNG signature"},
        {"header", header + std::string(3, '\0'), "not a complete PNG: it ends inside a chunk header"},
        {"data", tenBytes.substr(0, tenBytes.size() - 9), "not a complete PNG: it ends 5 bytes into its IDAT chunk of 10 bytes"},
        {"checksum", tenBytes.substr(0, tenBytes.size() - 2), "not a complete PNG: it ends inside the checksum of its IDAT chunk"},
        // Claims of 1.5 GB and 554 MB in files of a few bytes.
        {"splt", header + chunk("sPLT", std::string("ab\0\x08", 4), 1500000000),
         "not a complete PNG: it ends 8 bytes into its sPLT chunk of 1500000000 bytes", true},
        {"ztxt", header + chunk("zTXt", std::string("Comment\0\0xyz", 12), 554000000),
         "not a complete PNG: it ends 16 bytes into its zTXt chunk of 554000000 bytes", true},
        // A gigabyte of pixels declared, 4 bytes of data (deflate inflates by
        // 1032 at most); interlaced; and a 1-bit palette image whose rows
        // with their filter bytes need 32515 bytes (without them, 32514 would do).
        {"declared", kPngSignature + ihdr(16384, 16384) + chunk("IDAT", kFourBytes) + kIend,
         "not a complete PNG: 4 bytes of image data cannot hold a 16384x16384 image", true},
        {"interlaced", kPngSignature + ihdr(16384, 16384, 16, 2, 1) + chunk("IDAT", kFourBytes) + kIend,
         "not a complete PNG: 4 bytes of image data cannot hold a 16384x16384 image"},
        {"bilevel",
         kPngSignature + ihdr(65536, 4096, 1, 3) + chunk("PLTE", std::string(6, '\0')) +
             chunk("IDAT", std::string(32514, '\0')) + kIend,
         "not a complete PNG: 32514 bytes of image data cannot hold a 65536x4096 image"},
        {"nodata", header + kIend, "not a complete PNG: it holds no image data"},
        // Every chunk whole, the image data short of its end.
        {"short", kPngSignature + ihdr(64, 64) + chunk("IDAT", opaque.substr(0, opaque.size() / 2)),
         "not a complete PNG: it ends before its image data does"},
        // A length libpng cannot take (past 2^31 - 1), on the first chunk of
        // image data or on a later one, after a gigabyte's header.
        {"length", kPngSignature + gigabyte + tooLong + kIend,
         "not a valid PNG: its IDAT chunk at byte 33 claims 2147483648 bytes (at most 2^31 - 1)", true},
        {"later-length", kPngSignature + gigabyte + someData + tooLong + kIend,
         "not a valid PNG: its IDAT chunk at byte " + std::to_string(33 + someData.size()) +
             " claims 2147483648 bytes (at most 2^31 - 1)",
         true},
    };
    // Anything before the header: libpng alone refuses such a file, and the
    // header it would see past a chunk it is not handed (text, Exif, an
    // animation frame's data, an unknown kind) is one the size check must
    // judge. A colour chunk, which it is handed, is refused the same way.
    // A type with anything but a letter in one of its four bytes: here the
    // neighbours of the letters' two ranges.
    for (const auto& [name, type] : {std::pair{"type-0", "@EXt"}, {"type-1", "t[Xt"}, {"type-2", "tE`t"},
                                     {"type-3", "tEX{"}})
        pngs.push_back({name, header + chunk(type, "a") + someData + kIend,
                        "not a valid PNG: the chunk at byte 33 has no valid type"});
    for (const auto& [name, type] : {std::pair{"text-first", "tEXt"}, {"exif-first", "eXIf"},
                                     {"frame-first", "fdAT"}, {"unknown-first", "vxLp"}, {"gamma-first", "gAMA"}})
        pngs.push_back({name, kPngSignature + chunk(type, std::string("a\0bcd", 5)) + gigabyte + someData + kIend,
                        "not a valid PNG: its first chunk is " + std::string(type) + ", not the header (IHDR)",
                        true});
    return pngs;
}

TEST_F(RenderTool, IncompletePngsAreRefusedInOneLine) {
    const std::string frames = path("frames");
    for (const BrokenPng& png : brokenPngs()) {
        const std::string file = path((std::string(png.name) + ".png").c_str());
        writeBytes(file, png.bytes);
        EXPECT_EQ(run({"-o", frames, file}), 2) << png.name;
        EXPECT_EQ(lines(err.str()), std::vector<std::string>{"vexel-render: cannot read " + file + ": " + png.reason});
        EXPECT_FALSE(fs::exists(frames));
    }
    // Image data as compressible as zlib makes it (8 MB of zeros: 1027 to 1)
    // is whole all the same.
    const std::string zeros = deflated(std::string(1024 * (1 + 1024 * 8), '\0'), 9);
    writeBytes(path("zeros.png"), kPngSignature + ihdr(1024, 1024, 16, 6) + chunk("IDAT", zeros) + kIend);
    EXPECT_EQ(RefHost::readPng(path("zeros.png")).pixels, RefHost::PixelBytes(1024 * 1024 * 4, 0));
    // Still refused as before: not a PNG at all, and a FIFO (not waited on).
    writeBytes(path("text.png"), "not a picture");
    EXPECT_EQ(run({"-o", frames, path("text.png")}), 2);
    EXPECT_EQ(lines(err.str()),
              std::vector<std::string>{"vexel-render: cannot read " + path("text.png") + ": not a PNG file"});
    ASSERT_EQ(::mkfifo(path("fifo.png").c_str(), 0600), 0);
    EXPECT_EQ(run({"-o", frames, path("fifo.png")}), 2);
    EXPECT_EQ(lines(err.str()),
              std::vector<std::string>{"vexel-render: cannot read " + path("fifo.png") + ": not a regular file"});
}

// vexel-render run as a program, as a user's shell starts it: SIGINT, SIGTERM,
// SIGHUP, SIGPIPE and SIGXFSZ at their defaults, no signal blocked, no limit
// of the test's own; its standard error goes to a file, its standard output
// where Options say. Forked, not spawned: a spawned child counts the test
// process's peak memory as its own, a forked one its pages at the fork only.
class ToolProcess {
public:
    enum class Output {
        Null,        // /dev/null
        Pipe,        // a pipe the test reads: firstLine()
        ReaderGone,  // a pipe whose reader has gone before the tool starts
        Full,        // /dev/full: every write fails (ENOSPC)
        Closed,      // no standard output at all
    };
    struct Options {
        Output output = Output::Null;
        int ignoredSignal = 0;  // left ignored, as a parent that ignores it leaves it
        std::optional<rlim_t> fileSizeLimit = {};  // the tool's alone, as ulimit -f in its shell
    };

    ToolProcess(std::vector<std::string> args, const fs::path& errFile) : ToolProcess(args, errFile, Options{}) {}
    ToolProcess(std::vector<std::string> args, const fs::path& errFile, Options options) : errFile_(errFile) {
        args.insert(args.begin(), {VEXEL_RENDER_PATH, "--module", VEXEL_MODULE_PATH});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string errPath = errFile.string();
        const bool piped = options.output == Output::Pipe || options.output == Output::ReaderGone;
        int pipeEnds[2] = {-1, -1};
        if (piped && ::pipe2(pipeEnds, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
        if (options.output == Output::ReaderGone) ::close(pipeEnds[0]);
        pid_ = ::fork();
        if (pid_ == 0) {  // only async-signal-safe calls from here to exec
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int out = piped ? pipeEnds[1] : -1;
            if (options.output == Output::Null) out = ::open("/dev/null", O_WRONLY);
            if (options.output == Output::Full) out = ::open("/dev/full", O_WRONLY);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(127);
            if (options.output == Output::Closed) ::close(STDOUT_FILENO);
            else if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::sigaction(signal, &byDefault, nullptr);
            if (options.ignoredSignal) {
                struct sigaction ignored {};
                ignored.sa_handler = SIG_IGN;
                ::sigaction(options.ignoredSignal, &ignored, nullptr);
            }
            if (options.fileSizeLimit) {
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = *options.fileSizeLimit;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        EXPECT_GT(pid_, 0);
        if (piped) ::close(pipeEnds[1]);
        if (options.output == Output::Pipe) output_ = pipeEnds[0];
    }
    ~ToolProcess() {
        closeOutput();
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    // The first line on the output pipe (without its line feed), as a
    // reader such as head -1 takes it; empty when the tool ends first.
    std::string firstLine() {
        std::string line;
        char c;
        while (::read(output_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The reader goes away.
    void closeOutput() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }
    bool ended() {
        if (!ended_ && ::wait4(pid_, &status_, WNOHANG, &usage_) == pid_) ended_ = true;
        return ended_;
    }
    // Waits for the end: the wait status.
    int status() {
        if (!ended_ && ::wait4(pid_, &status_, 0, &usage_) == pid_) ended_ = true;
        return status_;
    }
    long peakKiB() {
        status();
        return usage_.ru_maxrss;
    }
    std::string err() {
        status();
        std::ifstream in(errFile_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path errFile_;
    int output_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    rusage usage_{};
};

// A 4x4 picture as its signature and header, and its image data with the end
// chunk: other chunks go between the two.
std::pair<std::string, std::string> smallPng() {
    return {kPngSignature + ihdr(4, 4),
            chunk("IDAT", deflated(rows(4, 4, 4, 8, [](std::uint32_t y, std::uint32_t s) { return y * 16 + s; }))) +
                kIend};
}

// What such files claim is never allocated, nor is text the decoder has no
// use for: a run over each peaks within 64 MiB of one over a plain picture (a
// sanitizer's own memory is in both).
TEST_F(RenderTool, OverclaimingPngsCostLittleMemory) {
    const auto [header, image] = smallPng();
    writeBytes(path("plain.png"), header + image);
    const fs::path errFile = dir / "err.txt";
    ToolProcess baseline({"-q", "-o", path("frames"), "-f", "0", path("plain.png")}, errFile);
    ASSERT_EQ(baseline.status(), 0) << baseline.err();
    // Forty texts of 7.9 MB each (libpng keeps each up to 8 MB) in 300 KB.
    const std::string text = chunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(7900000, 'x')));
    std::string texts = header;
    for (int i = 0; i < 40; ++i) texts += text;
    writeBytes(path("texts.png"), texts + image);
    ToolProcess textRun({"-q", "-o", path("frames"), "-f", "0", path("texts.png")}, errFile);
    EXPECT_EQ(textRun.status(), 0) << textRun.err();
    EXPECT_LT(textRun.peakKiB(), baseline.peakKiB() + 64 * 1024);
    for (const BrokenPng& png : brokenPngs()) {
        if (!png.claimsMuch) continue;
        const std::string file = path((std::string(png.name) + ".png").c_str());
        writeBytes(file, png.bytes);
        ToolProcess tool({"-q", "-o", path("frames"), file}, errFile);
        EXPECT_TRUE(WIFEXITED(tool.status()) && WEXITSTATUS(tool.status()) == 2) << png.name << ": " << tool.err();
        EXPECT_LT(tool.peakKiB(), baseline.peakKiB() + 64 * 1024) << png.name;
    }
    // Enough data for a gigabyte's header, corrupt after eight rows: it gets
    // past the size check, and its gigabyte buffer (not interlaced) costs only
    // the rows decoded into it; in a sanitizer build, also what the sanitizer
    // writes of its own when the buffer is released (an eighth of it under
    // AddressSanitizer, half of it under ThreadSanitizer).
#if defined(__SANITIZE_THREAD__)
    constexpr long kReleaseRecordKiB = 512 * 1024;
#elif defined(__SANITIZE_ADDRESS__)
    constexpr long kReleaseRecordKiB = 128 * 1024;
#else
    constexpr long kReleaseRecordKiB = 0;
#endif
    const std::uint64_t rowBytes = 1 + 16384 * 4, leastData = 16384 * rowBytes / 1032 + 1;
    std::string data = deflated(std::string(8 * rowBytes, '\0'));
    data += std::string(leastData - data.size(), '\xff');
    writeBytes(path("corrupt.png"), kPngSignature + ihdr(16384, 16384) + chunk("IDAT", data) + kIend);
    ToolProcess corrupt({"-q", "-o", path("frames"), path("corrupt.png")}, errFile);
    EXPECT_TRUE(WIFEXITED(corrupt.status()) && WEXITSTATUS(corrupt.status()) == 2) << corrupt.err();
    EXPECT_LT(corrupt.peakKiB(), baseline.peakKiB() + 64 * 1024 + kReleaseRecordKiB);
}

// A count of this process's reads from /proc/self/io: "syscr" the read calls
// (read, pread and their kin), "rchar" the bytes they read.
std::uint64_t readCount(const std::string& which) {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == which + ":") return value;
    ADD_FAILURE() << "no " << which << " in /proc/self/io";
    return value;
}

// The chunk list is read through a buffer, not a read per chunk: a file of
// 100,000 empty text chunks costs a few dozen reads (and decodes as the
// picture without them).
TEST_F(RenderTool, ManySmallChunksCostFewReads) {
    const auto [header, image] = smallPng();
    writeBytes(path("plain.png"), header + image);
    std::string texts = header;
    const std::string empty = chunk("tEXt", "");
    for (int i = 0; i < 100000; ++i) texts += empty;
    writeBytes(path("texts.png"), texts + image);
    const RefHost::PixelBytes plain = RefHost::readPng(path("plain.png")).pixels;
    const std::uint64_t before = readCount("syscr");
    const RefHost::RgbaImage decoded = RefHost::readPng(path("texts.png"));
    const std::uint64_t after = readCount("syscr");
    EXPECT_EQ(decoded.pixels, plain);
    EXPECT_LT(after - before, 100u);
}

// An ICC profile libpng takes for an RGB picture (a display profile over XYZ,
// with the profile connection space's own white) of `size` bytes: its header,
// one tag over the rest, and the rest noise, which deflate cannot shrink.
std::string iccProfile(std::uint32_t size) {
    std::string profile(size, '\0');
    const auto put = [&](std::size_t at, const std::string& bytes) { profile.replace(at, bytes.size(), bytes); };
    put(0, bigEndian32(size));
    profile[8] = 2;  // version 2
    put(12, "mntrRGB XYZ ");
    put(36, "acsp");
    put(68, bigEndian32(0xF6D6) + bigEndian32(0x10000) + bigEndian32(0xD32D));
    put(128, bigEndian32(1) + "desc" + bigEndian32(144) + bigEndian32(size - 144));
    std::mt19937 rng(7);
    for (std::size_t i = 144; i < size; ++i) profile[i] = static_cast<char>(rng());
    return profile;
}

// A PNG has one colour profile at most, and libpng inflates every iCCP it is
// handed: of many, only the first is read. A file of sixteen renders as the
// same picture with one, and reads little more than that file does (the
// others' chunk headers): libpng cannot inflate what it is never given.
TEST_F(RenderTool, OnlyTheFirstColourProfileIsRead) {
    const auto [header, image] = smallPng();
    constexpr std::uint32_t kProfileBytes = 1 << 20;
    const std::string profile = chunk("iCCP", std::string("icc\0\0", 5) + deflated(iccProfile(kProfileBytes)));
    ASSERT_GT(profile.size(), kProfileBytes);
    writeBytes(path("one.png"), header + profile + image);
    std::string many = header;
    for (int i = 0; i < 16; ++i) many += profile;
    writeBytes(path("many.png"), many + image);
    const auto bytesRead = [](const std::string& file, RefHost::PixelBytes& pixels) {
        const std::uint64_t before = readCount("rchar");
        pixels = RefHost::readPng(file).pixels;
        return readCount("rchar") - before;
    };
    RefHost::PixelBytes one, fromMany;
    const std::uint64_t readOne = bytesRead(path("one.png"), one), readMany = bytesRead(path("many.png"), fromMany);
    EXPECT_EQ(fromMany, one);
    // The walk reads a 64 KiB window at each chunk header: a profile's worth.
    EXPECT_LT(readMany, readOne + 2 * kProfileBytes);
    const auto checksums = [&](const char* file) {
        EXPECT_EQ(run({"-o", path("frames"), "-f", "0-1", "--checksums", path(file)}), 0) << err.str();
        return out.str();
    };
    EXPECT_EQ(checksums("many.png"), checksums("one.png"));
}

// Frame files go through temporaries that cannot be planted: a link or a FIFO
// at the names the tool once used (<frame>.part) stays as it was, the link's
// target too, and the run writes every frame.
TEST_F(RenderTool, LinksAndFifosPlantedBesideTheFramesAreLeftAlone) {
    RefHost::writePng(path("in.png"), RefHost::testCard(8, 6));
    const fs::path frames = dir / "frames";
    fs::create_directories(frames);
    writeBytes(path("victim.txt"), "precious");
    const auto planted = [&](int frame) { return frames / (RefHost::frameFileName(frame) + ".part"); };
    fs::create_symlink(path("victim.txt"), planted(0));
    ASSERT_EQ(::mkfifo(planted(1).c_str(), 0600), 0);
    fs::create_symlink(path("nowhere.txt"), planted(2));
    // A reader on the FIFO, so that a tool writing into it would not block.
    const int reader = ::open(planted(1).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(run({"-o", frames.string(), "-f", "0-2", path("in.png")}), 0) << err.str();
    ::close(reader);
    std::ifstream victim(path("victim.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "precious");
    const auto linksTo = [](const fs::path& link, const std::string& target) {
        return fs::is_symlink(fs::symlink_status(link)) && fs::read_symlink(link) == target;
    };
    EXPECT_TRUE(linksTo(planted(0), path("victim.txt")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(planted(1))));
    EXPECT_TRUE(linksTo(planted(2), path("nowhere.txt")));
    EXPECT_FALSE(fs::exists(path("nowhere.txt")));
    std::set<std::string> expected;
    for (int frame = 0; frame < 3; ++frame) {
        expected.insert(RefHost::frameFileName(frame));
        expected.insert(planted(frame).filename().string());
        const fs::path file = frames / RefHost::frameFileName(frame);
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        EXPECT_EQ(RefHost::readPng(file.string()).width, 8u);
    }
    EXPECT_EQ(filesIn(frames), expected);  // no temporary left
}

// The frames in place after a run was stopped: whole, numbered from the
// first on, and nothing beside them (no temporary). Answers how many.
std::int64_t framesKeptAfterAStop(const fs::path& frames, std::uint32_t width) {
    const std::set<std::string> names = filesIn(frames);
    std::int64_t written = 0;
    std::set<std::string> expected;
    for (; names.count(RefHost::frameFileName(written)); ++written) {
        expected.insert(RefHost::frameFileName(written));
        EXPECT_EQ(RefHost::readPng((frames / RefHost::frameFileName(written)).string()).width, width);
    }
    EXPECT_EQ(names, expected);
    return written;
}

// The one line a stopped run says.
std::string stoppedLine(const std::string& by, std::int64_t written, const fs::path& frames) {
    const std::string count = written == 1 ? "1 frame" : std::to_string(written) + " frames";
    const std::string range =
        RefHost::frameFileName(0) + (written > 1 ? " ... " + RefHost::frameFileName(written - 1) : "");
    return "vexel-render: stopped by " + by + "; wrote " + count + " to " + frames.string() + "/ (" + range + ")";
}

// Waits for the tool to end, a minute at most, or until it has gone too far
// (a tool that goes on fails).
bool endsWithinAMinute(ToolProcess& tool, const std::function<bool()>& goneTooFar = {}) {
    for (int i = 0; i < 6000 && !tool.ended() && !(goneTooFar && goneTooFar()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return tool.ended();
}

// The frame files in a folder (temporaries aside).
std::int64_t framesIn(const fs::path& folder) {
    std::int64_t count = 0;
    for (const std::string& name : filesIn(folder)) count += name.ends_with(".png");
    return count;
}

// SIGINT, SIGTERM or SIGHUP (the terminal closed) mid-run: the frames in
// place stay whole, the frames being encoded leave no file, one line counts
// the frames written, and the tool ends by the signal.
TEST_F(RenderTool, AStopSignalKeepsTheFramesWrittenAndLeavesNoPartialFile) {
    RefHost::writePng(path("in.png"), noise(160, 100));
    const fs::path frames = dir / "frames";
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        ToolProcess tool({"-q", "-o", frames.string(), "-f", "0-999999", path("in.png")}, dir / "err.txt");
        // Until the first frame is in place (a minute at most: a tool that
        // ends or hangs instead fails here).
        for (int i = 0; i < 6000 && !fs::exists(frames / RefHost::frameFileName(0)) && !tool.ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(tool.ended()) << tool.err();
        ASSERT_TRUE(fs::exists(frames / RefHost::frameFileName(0)));
        ASSERT_EQ(::kill(tool.pid(), signal), 0);
        const int status = tool.status();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        const std::int64_t written = framesKeptAfterAStop(frames, 160);
        EXPECT_EQ(lines(tool.err()), std::vector<std::string>{stoppedLine(name, written, frames)});
        fs::remove_all(frames);
    }
}

// A reader of the checksums that goes away (as head -1 does) stops the run
// as a stop signal does; the tool then ends as a pipeline expects: by
// SIGPIPE, or with status 141 where its parent left SIGPIPE ignored. Each line
// reaches the reader as its frame lands, so the reader sees the first one a
// few frames in, not with a pipe buffer's worth of lines (4 KiB, about 120
// frames) or at the end, and the run stops a few frames after it has gone.
TEST_F(RenderTool, AClosedStandardOutputStopsTheRunAsSigpipe) {
    RefHost::writePng(path("in.png"), noise(640, 400));
    const fs::path frames = dir / "frames";
    // Frames this size land a few dozen a second: a reader this many behind
    // has waited about a second for its turn. Half a pipe buffer's worth.
    constexpr std::int64_t kFew = 60;
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
        ToolProcess tool({"-q", "--checksums", "-o", frames.string(), "-f", "0-999999", path("in.png")},
                         dir / "err.txt",
                         {.output = ToolProcess::Output::Pipe, .ignoredSignal = ignored ? SIGPIPE : 0});
        EXPECT_EQ(tool.firstLine().substr(0, 17), RefHost::frameFileName(0) + " ");
        EXPECT_LE(framesIn(frames), kFew) << "the first line came late";
        EXPECT_FALSE(tool.ended());
        tool.closeOutput();
        ASSERT_TRUE(endsWithinAMinute(tool, [&] { return framesIn(frames) > kFew; }))
            << "the run went on after its reader had gone";
        const int status = tool.status();
        if (ignored)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 141) << status;
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
        const std::int64_t written = framesKeptAfterAStop(frames, 640);
        EXPECT_GE(written, 1);
        EXPECT_LE(written, kFew);
        EXPECT_EQ(lines(tool.err()),
                  std::vector<std::string>{stoppedLine("SIGPIPE (its output was closed)", written, frames)});
        fs::remove_all(frames);
    }
}

// Standard output that refuses what the tool writes there, full or closed:
// the help or the checksums fail as a frame that cannot be written does, one
// line and status 3, and no partial frame is left. The help to a reader that
// has gone ends the tool as a run's checksums do: by SIGPIPE, or with status
// 141 where SIGPIPE is ignored, saying nothing.
TEST_F(RenderTool, AStandardOutputThatRefusesTheHelpOrTheChecksums) {
    using Output = ToolProcess::Output;
    RefHost::writePng(path("in.png"), RefHost::testCard(16, 8));
    const fs::path frames = dir / "frames";
    const std::vector<std::string> help = {"--help"};
    const std::vector<std::string> checksums = {"-q", "--checksums", "-o", frames.string(), "-f", "0-3",
                                                path("in.png")};
    const std::string cannot = "vexel-render: cannot write the ";
    struct Case {
        const char* what;
        const std::vector<std::string>& args;
        Output output;
        int ignoredSignal;
        int endedBy;  // the signal that ends the tool, or 0 for its exit status
        int status;
        std::vector<std::string> said;
    } const cases[] = {
        {"help, full", help, Output::Full, 0, 0, 3, {cannot + "help to standard output: No space left on device"}},
        {"help, closed", help, Output::Closed, 0, 0, 3, {cannot + "help to standard output: Bad file descriptor"}},
        {"help, reader gone", help, Output::ReaderGone, 0, SIGPIPE, 0, {}},
        {"help, reader gone, SIGPIPE ignored", help, Output::ReaderGone, SIGPIPE, 0, 141, {}},
        {"checksums, full", checksums, Output::Full, 0, 0, 3,
         {cannot + "checksums to standard output: No space left on device"}},
        {"checksums, closed", checksums, Output::Closed, 0, 0, 3,
         {cannot + "checksums to standard output: Bad file descriptor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolProcess tool(c.args, dir / "err.txt", {.output = c.output, .ignoredSignal = c.ignoredSignal});
        const int status = tool.status();
        if (c.endedBy)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
        EXPECT_EQ(lines(tool.err()), c.said);
        if (fs::exists(frames)) framesKeptAfterAStop(frames, 16);
        fs::remove_all(frames);
    }
}

// Past the file-size limit (ulimit -f) a frame fails as on a full disk: one
// line, status 3, the frames before it in place and no partial file, whether
// SIGXFSZ is at its default (as a user's shell leaves it) or ignored. Frames
// 2 to 4 are off-frames of the curve (a few hundred bytes), 5 and 6 on
// (about 40 KB each).
TEST_F(RenderTool, AFileSizeLimitFailsAFrameAsAFullDiskDoes) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own runtime does not start under a file-size limit this small";
#endif
    RefHost::writePng(path("in.png"), noise(128, 80));
    const fs::path frames = dir / "frames";
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
        ToolProcess tool({"-q", "-o", frames.string(), "-f", "2-6", "--set", "Unmasked=on", path("in.png")},
                         dir / "err.txt", {.ignoredSignal = ignored ? SIGXFSZ : 0, .fileSizeLimit = 16 * 1024});
        const int status = tool.status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        EXPECT_EQ(lines(tool.err()), std::vector<std::string>{"vexel-render: frame 5: cannot write " +
                                                             (frames / RefHost::frameFileName(5)).string() +
                                                             ": File too large"});
        EXPECT_EQ(filesIn(frames), (std::set<std::string>{RefHost::frameFileName(2), RefHost::frameFileName(3),
                                                          RefHost::frameFileName(4)}));
        fs::remove_all(frames);
    }
}

// A texture run says nothing on standard error, in the sanitizer build too
// (whose leak checker would count the blocks Mesa keeps).
TEST_F(RenderTool, ATextureRunSaysNothingOnStandardError) {
    RefHost::writePng(path("in.png"), RefHost::testCard(16, 8));
    ToolProcess tool({"-q", "--texture", "-o", path("frames"), "-f", "0", path("in.png")}, dir / "err.txt");
    EXPECT_EQ(tool.status(), 0);
    EXPECT_EQ(tool.err(), "");
}

}  // namespace
