// vexel-render: its command line, its refusals (nothing written), and
// frames of a small PNG through the loaded module.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "host/PngIO.h"
#include "host/ReferenceHost.h"
#include "host/RenderTool.h"
#include "host/TestCard.h"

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
        {"--png-level="},     {"--png-level", "01"}, {"--png-level"},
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
        EXPECT_EQ(off.pixels, std::vector<std::uint8_t>(picture.pixels.size(), 0));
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
    EXPECT_NE(out.str().find("3 an output frame or the output folder could not be written"), std::string::npos);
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

}  // namespace
