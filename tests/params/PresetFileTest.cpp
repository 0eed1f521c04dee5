#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "OVCommon/OVBase/Parameters.h"
#include "image/Exception.h"
#include "tests/params/EffectParams.h"

namespace {

using namespace OV::Host::Param;

const std::string kLongName(255, 'n');

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The user the unprivileged cases run as when the tests run as root.
constexpr uid_t kNobody = 65534;

// The answer of a child ended by a signal: this plus the signal's number.
constexpr int kKilledBy = 128;

// Runs body in a forked child; its answer is the exit status, kKilledBy plus
// the signal that ended it, or -1. A child that hangs is ended by SIGALRM.
// meanwhile, when given, runs in the parent while the child runs.
int inChild(const std::function<int()>& body, const std::function<void()>& meanwhile = {}) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::alarm(10);
        int code = 98;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        } catch (...) {
        }
        std::_Exit(code);
    }
    if (meanwhile) meanwhile();
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return kKilledBy + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: the rest runs as a user who cannot write to what root owns.
// Nothing to do when the tests do not run as root.
bool becomeUnprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// A file the unprivileged user owns (when the tests run as root).
void giveToUnprivileged(const std::string& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
}

// In a child: mounts made from here on are seen by it alone (root only).
bool privateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The child's exit codes.
enum ChildCode : int {
    kAsExpected = 0,
    kSaved = 10,          // the save reported success
    kOtherError = 11,     // a failure, with another error than expected
    kFileChanged = 12,    // the previous file is not byte-identical
    kLeftovers = 13,      // the folder holds other names than before
    kLoaded = 14,         // the load reported success
    kValuesChanged = 15,  // a failed load changed a value or notified
    kOpenToOthers = 16,   // the file being saved was open to another user
    kTooMuchMemory = 17,  // the load's peak memory passed its bound
    kCannotSetUp = 77,    // the condition cannot be made here
};

std::string describe(int code) {
    switch (code) {
    case kAsExpected: return "as expected";
    case kSaved: return "the save reported success";
    case kOtherError: return "another error than expected";
    case kFileChanged: return "the previous file changed";
    case kLeftovers: return "a temporary file was left behind";
    case kLoaded: return "the load reported success";
    case kValuesChanged: return "the failed load changed a value";
    case kOpenToOthers: return "the file being saved was open to another user";
    case kTooMuchMemory: return "the load took too much memory";
    case kCannotSetUp: return "the condition could not be set up";
    default:
        if (code > kKilledBy) return std::string("the child was ended by a signal: ") + ::strsignal(code - kKilledBy);
        return "the child failed";
    }
}

class CountingParameters : public Parameters {
public:
    int didCount = 0;
    void didChangeValue(int) override { ++didCount; }
};

class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "vexel_presetXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = dir + "/preset.txt";
        declareAll(p);
    }
    void TearDown() override { std::system(("chmod -R u+rwX '" + dir + "'; rm -rf '" + dir + "'").c_str()); }

    // The effect's four, then one of each other saved kind.
    static void declareAll(Parameters& s) {
        vexel_test::declareEffectParameters(s);
        s.declare(makeIntParam("Count", 0, 3, 3, 0, 10, 0, 10, 0));  // 4
        ParamDesc label;                                              // 5
        label.type = ParamType::String;
        label.name = "Label";
        label.values[kDefault].text = label.values[kCurrent].text = "abc";
        s.declare(label);
        ParamDesc tint;  // 6
        tint.type = ParamType::Color;
        tint.name = "Tint";
        tint.values[kDefault].setDouble(0.1);
        tint.values[kDefault].word1 = 0.2;
        tint.values[kDefault].word2 = 0.3;
        tint.values[kCurrent] = tint.values[kDefault];
        s.declare(tint);
        ParamDesc pos;  // 7
        pos.type = ParamType::Point;
        pos.name = "Pos";
        pos.values[kDefault].setDouble(5);
        pos.values[kDefault].word1 = 6;
        pos.values[kCurrent] = pos.values[kDefault];
        s.declare(pos);
        s.declare(makeFloatParam("Hidden", 0, 4, 4, 0, 10, 0, 10, ParamFlag::NotSaved));  // 8
        s.declare(makeFloatParam(kLongName, 0, 0, 0, 0, 10, 0, 10, 0));                   // 9
        ParamDesc group;  // 10: never written
        group.type = ParamType::GroupStart;
        group.name = "Group";
        s.declare(group);
    }

    void setNonDefaults() {
        p.setFloatAt(42, 0, 0);
        p.setFloatAt(7, 1, 0);
        p.setBool(true, 2);
        p.setBool(true, 3);
        p.setIntAt(9, 4, 0);
        p.setString("zz", 5);
        p.setColor({1, 1, 1}, 6);
        p.setPoint({-1, -1}, 7);
        p.setFloatAt(8, 8, 0);
        p.setFloatAt(9, 9, 0);
    }

    std::string dir, path;
    CountingParameters p;
};

const char* const kHeader = "Plugin Name: Vexel\nVersion Number: 1.0.2\n";
// The effect's defaults saved as Vexel 1.0.2.
const char* const kEffectDefaults =
    "Plugin Name: Vexel\n"
    "Version Number: 1.0.2\n"
    "Vexel Time: 3\n"
    "Random Vexel: 0\n"
    "Increase Vexely: false\n"
    "Unmasked: false\n";

// Saves the effect's parameters at their defaults: kEffectDefaults.
void saveEffectDefaults(const std::string& at) {
    Parameters effect;
    vexel_test::declareEffectParameters(effect);
    effect.saveToFile(at, "Vexel", "1.0.2");
}

TEST_F(PresetFileTest, EffectDefaultsGiveTheSixLines) {
    Parameters effect;
    vexel_test::declareEffectParameters(effect);
    effect.saveToFile(path, "Vexel", "1.0.2");
    EXPECT_EQ(readFile(path),
              "Plugin Name: Vexel\n"
              "Version Number: 1.0.2\n"
              "Vexel Time: 3\n"
              "Random Vexel: 0\n"
              "Increase Vexely: false\n"
              "Unmasked: false\n");

    effect.setFloat(12.5, 0);
    effect.setBool(true, 3);
    effect.saveToFile(path, "Vexel", "1.0.2");
    Parameters back;
    vexel_test::declareEffectParameters(back);
    back.loadFromFile(path);
    EXPECT_EQ(back.getFloat(0), 12.5);
    EXPECT_EQ(back.getFloat(1), 0.0);
    EXPECT_FALSE(back.getBool(2));
    EXPECT_TRUE(back.getBool(3));
}

TEST_F(PresetFileTest, EveryKindRoundTrips) {
    setNonDefaults();
    p.setString("say \"hi\" \\ now", 5);
    p.setColor({0.5, 0.25, 1234567}, 6);
    p.saveToFile(path, "Vexel", "1.0.2");
    const std::string text = readFile(path);
    EXPECT_NE(text.find("Label: \"say \\\"hi\\\" \\\\ now\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tint: 0.5 0.25 1.23457e+06 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("Pos: -1 -1 \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    EXPECT_EQ(text.find("Group"), std::string::npos);

    CountingParameters q;
    declareAll(q);
    q.loadFromFile(path);
    EXPECT_EQ(q.getFloat(0), 42);
    EXPECT_EQ(q.getFloat(1), 7);
    EXPECT_TRUE(q.getBool(2));
    EXPECT_EQ(q.getInt(4), 9);
    EXPECT_EQ(q.getString(5), "say \"hi\" \\ now");
    EXPECT_EQ(q.getColor(6), (Color{0.5, 0.25, 1234570}));
    EXPECT_EQ(q.getPoint(7), (Point{-1, -1}));
    EXPECT_EQ(q.getFloat(8), 4);  // not saved: holds its default
    EXPECT_EQ(q.getFloat(9), 9);
    EXPECT_EQ(q.didCount, q.count());  // the reset's notifications only
}

// A table of files: each either loads to the values given or fails with
// every value and notification as it was, and a message that says where.
struct LoadCase {
    const char* what;
    std::string text;
    std::function<void(const Parameters&)> check;  // null: the load must fail
    const char* says = nullptr;                    // part of the failure's message
};

TEST_F(PresetFileTest, LoadTable) {
    auto defaultsBut = [](std::function<void(const Parameters&)> extra) {
        return [extra](const Parameters& s) {
            if (extra) extra(s);
        };
    };
    const std::string h = kHeader;
    const LoadCase cases[] = {
        {"header only", h, defaultsBut([](const Parameters& s) {
             EXPECT_EQ(s.getFloat(0), 3);
             EXPECT_EQ(s.getString(5), "abc");
         })},
        {"no colon, blank lines", h + "\nno colon here\n\nVexel Time: 5\n\n",
         [](const Parameters& s) { EXPECT_EQ(s.getFloat(0), 5); }},
        {"white space before the colon", h + "Vexel Time \t: 5\nCount\r: 6\n",
         [](const Parameters& s) {
             EXPECT_EQ(s.getFloat(0), 5);
             EXPECT_EQ(s.getInt(4), 6);
         }},
        {"CRLF", "Plugin Name: Vexel\r\nVersion Number: 1.0.2\r\nVexel Time: 5\r\nUnmasked: true\r\nLabel: \"x\"\r\n",
         [](const Parameters& s) {
             EXPECT_EQ(s.getFloat(0), 5);
             EXPECT_TRUE(s.getBool(3));
             EXPECT_EQ(s.getString(5), "x");
         }},
        {"no final line feed", h + "Count: 8", [](const Parameters& s) { EXPECT_EQ(s.getInt(4), 8); }},
        {"toggle words and case", h + "Unmasked: yes\nRandom Vexel:  12.5 \nvexel time: 5\nIncrease Vexely: true\n",
         [](const Parameters& s) {
             EXPECT_FALSE(s.getBool(3));
             EXPECT_EQ(s.getFloat(1), 12.5);
             EXPECT_EQ(s.getFloat(0), 3);
             EXPECT_TRUE(s.getBool(2));
         }},
        {"above the maximum, unchanged", h + "Vexel Time: 150\n", [](const Parameters& s) { EXPECT_EQ(s.getFloat(0), 150); }},
        {"colour, two numbers", h + "Tint: 0.5 0.25 \n",
         [](const Parameters& s) { EXPECT_EQ(s.getColor(6), (Color{0.5, 0.25, 0.3})); }},
        {"colour stops at junk", h + "Tint: 0.5 x 0.7\n",
         [](const Parameters& s) { EXPECT_EQ(s.getColor(6), (Color{0.5, 0.2, 0.3})); }},
        {"point, one number", h + "Pos: 1.5\n", [](const Parameters& s) { EXPECT_EQ(s.getPoint(7), (Point{1.5, 6})); }},
        {"integers: sign, junk, none", h + "Count: +12abc\n", [](const Parameters& s) { EXPECT_EQ(s.getInt(4), 12); }},
        {"integer without digits", h + "Count: abc\nVexel Time: x\n",
         [](const Parameters& s) {
             EXPECT_EQ(s.getInt(4), 0);
             EXPECT_EQ(s.getFloat(0), 0);
         }},
        {"integer extremes", h + "Count: -2147483648\n",
         [](const Parameters& s) { EXPECT_EQ(s.getInt(4), INT32_MIN); }},
        {"nan and inf", h + "Vexel Time: nan\nRandom Vexel: -inf\n",
         [](const Parameters& s) {
             EXPECT_TRUE(std::isnan(s.getFloat(0)));
             EXPECT_EQ(s.getFloat(1), -INFINITY);
         }},
        {"string without quote, escapes", h + "Label: plain\n", [](const Parameters& s) { EXPECT_EQ(s.getString(5), ""); }},
        {"string trailing backslash", h + "Label: \"ab\\\n", [](const Parameters& s) { EXPECT_EQ(s.getString(5), "ab"); }},
        {"string after closing quote", h + "Label: \"a\\\"b\" tail\n",
         [](const Parameters& s) { EXPECT_EQ(s.getString(5), "a\"b"); }},
        {"value at the limit", h + "Label: \"" + std::string(252, 'a') + "\"\n",
         [](const Parameters& s) { EXPECT_EQ(s.getString(5), std::string(252, 'a')); }},
        {"name at the limit", h + kLongName + ": 2\n", [](const Parameters& s) { EXPECT_EQ(s.getFloat(9), 2); }},
        {"later line wins", h + "Count: 1\nCount: 2\n", [](const Parameters& s) { EXPECT_EQ(s.getInt(4), 2); }},
        {"empty file", "", nullptr},
        {"value past the limit", h + "Label: \"" + std::string(253, 'a') + "\"\n", nullptr},
        {"name past the limit", h + kLongName + "n: 2\n", nullptr},
        {"embedded NUL", h + std::string("Vexel Time: 5\0\n", 15), nullptr, "line 3: NUL byte"},
        {"NUL on a line without a colon", h + std::string("Vexel Time 5\0\n", 14), nullptr, "line 3: NUL byte"},
        {"overflowing integer", h + "Count: 2147483648\n", nullptr},
        {"overflowing negative integer", h + "Count: -99999999999999999999\n", nullptr},
        {"overflowing number", h + "Vexel Time: 1e999\n", nullptr},
        {"overflowing colour", h + "Tint: 1 1e999\n", nullptr},
        {"good lines before a bad one", h + "Vexel Time: 5\nCount: 99999999999\n", nullptr,
         "line 4: integer out of range"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        setNonDefaults();
        p.didCount = 0;
        writeFile(path, c.text);
        if (c.check) {
            ASSERT_NO_THROW(p.loadFromFile(path));
            c.check(p);
            EXPECT_EQ(p.getFloat(8), 4);  // unsaved kinds are reset too
        } else {
            try {
                p.loadFromFile(path);
                ADD_FAILURE() << "loaded";
            } catch (const OV::Exception& e) {
                if (c.says) {
                    EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
                }
            }
            EXPECT_EQ(p.getFloat(0), 42);
            EXPECT_EQ(p.getInt(4), 9);
            EXPECT_EQ(p.getString(5), "zz");
            EXPECT_EQ(p.getFloat(8), 8);
            EXPECT_EQ(p.didCount, 0);
        }
    }
}

// Which lines the reader skips and which it reads: the first line is skipped
// whatever it holds (one line, however long or empty), the second is read as
// any other (a parameter named as its name part takes its value), and a line
// without ':' is skipped alone, never joined to the next. Before each load the
// three values are 8; a file that fails leaves them so.
TEST_F(PresetFileTest, HeaderLines) {
    Parameters s;
    vexel_test::declareEffectParameters(s);  // 0: "Vexel Time", default 3
    s.declare(makeFloatParam("Plugin Name", 0, 0, 0, 0, 10, 0, 10, 0));     // 4
    s.declare(makeFloatParam("Version Number", 0, 0, 0, 0, 10, 0, 10, 0));  // 5
    const std::string tooLong(300, '1');
    enum Outcome { kLoads, kRefused };
    struct Case {
        const char* what;
        std::string text;
        Outcome outcome;
        double plugin, version, time;  // after the load
    } const cases[] = {
        {"first skipped, second read", "Plugin Name: 7\nVersion Number: 2.5\nVexel Time: 5\n", kLoads, 0, 2.5, 5},
        {"a parameter line first", "Vexel Time: 7\nVersion Number: 1\n", kLoads, 0, 1, 3},
        {"a first line without ':'", "Vexel 1.0.2\nVexel Time: 5\n", kLoads, 0, 0, 5},
        {"an empty first line", "\nVexel Time: 5\n", kLoads, 0, 0, 5},
        {"a first line past the field limit", "Plugin Name: " + tooLong + "\nVexel Time: 5\n", kLoads, 0, 0, 5},
        {"the first line alone, no line feed", "Plugin Name: 7", kLoads, 0, 0, 3},
        {"a second line without ':'", "Plugin Name: Vexel\nVexel 1.0.2\nVexel Time: 5\n", kLoads, 0, 0, 5},
        {"no colon, then ':' on the next line", "Plugin Name: Vexel\nVexel Time\n: 5\n", kLoads, 0, 0, 3},
        {"a second line past the field limit", "Plugin Name: Vexel\nVersion Number: " + tooLong + "\n", kRefused, 8, 8,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int i : {0, 4, 5}) s.setFloatAt(8, i, 0);
        writeFile(path, c.text);
        if (c.outcome == kLoads) {
            EXPECT_NO_THROW(s.loadFromFile(path));
        } else {
            EXPECT_THROW(s.loadFromFile(path), OV::Exception);
        }
        EXPECT_EQ(s.getFloat(4), c.plugin);
        EXPECT_EQ(s.getFloat(5), c.version);
        EXPECT_EQ(s.getFloat(0), c.time);
    }
}

TEST_F(PresetFileTest, DuplicateNamesBothTakeTheLine) {
    Parameters s;
    s.declare(makeFloatParam("Twin", 0, 1, 1, 0, 10, 0, 10, 0));
    s.declare(makeFloatParam("Twin", 0, 2, 2, 0, 10, 0, 10, 0));
    writeFile(path, std::string(kHeader) + "Twin: 7\n");
    s.loadFromFile(path);
    EXPECT_EQ(s.getFloat(0), 7);
    EXPECT_EQ(s.getFloat(1), 7);
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// A load holds the file's text and little more, however many lines it has:
// loading a file of the largest size taken raises the peak resident memory by
// at most four times that size. Measured in a child whose peak is reset to its
// resident size just before the load, so that what the process held before
// (freed blocks the sanitizer keeps resident included) does not count.
TEST_F(PresetFileTest, ALoadTakesAtMostFourTimesTheFilesSize) {
    constexpr std::size_t kLargest = 16 << 20;  // the largest preset file taken
    struct Case {
        const char* what;
        std::string line;
        double time;  // Vexel Time after the load
    } const cases[] = {{"lines of an empty name", ":\n", 3}, {"one parameter over and over", "Vexel Time:1\n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::string text = "Plugin Name: Vexel\n";
            text.reserve(kLargest);
            while (text.size() + c.line.size() <= kLargest) text += c.line;
            text.append(kLargest - text.size(), '\n');
            writeFile(path, text);
        }
        const int code = inChild([&] {
            Parameters effect;
            vexel_test::declareEffectParameters(effect);
            std::ofstream("/proc/self/clear_refs") << "5" << std::flush;  // peak := resident now
            const long before = statusKiB("VmHWM");
            if (before < 0 || before > statusKiB("VmRSS") + 1024) return int(kCannotSetUp);
            effect.loadFromFile(path);
            const long grown = statusKiB("VmHWM") - before;
            if (grown * 1024 > 4 * long(kLargest)) {
                std::fprintf(stderr, "child: the peak grew by %ld KiB for a file of %zu KiB\n", grown, kLargest / 1024);
                return int(kTooMuchMemory);
            }
            if (effect.getFloat(0) != c.time) return int(kOtherError);
            return int(kAsExpected);
        });
        EXPECT_EQ(code, kAsExpected) << describe(code);
    }
}

TEST_F(PresetFileTest, UnreadablePathsChangeNothing) {
    setNonDefaults();
    p.didCount = 0;
    try {
        p.loadFromFile(dir + "/missing.txt");
        ADD_FAILURE() << "no exception";
    } catch (const OV::SysException& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    writeFile(path, kHeader);
    EXPECT_THROW(p.loadFromFile(path + "/below"), OV::SysException);  // ENOTDIR
    EXPECT_THROW(p.loadFromFile(dir), OV::Exception);                // a directory
    EXPECT_EQ(p.getFloat(0), 42);
    EXPECT_EQ(p.didCount, 0);
}

TEST_F(PresetFileTest, WriterRefusesWhatCannotBeReadBack) {
    const std::string original = std::string(kHeader) + "Vexel Time: 9\n";
    struct Case {
        const char* what;
        std::function<void(Parameters&)> spoil;
        const char* plugin;
        const char* version;
    } const cases[] = {
        {"line feed in a text", [](Parameters& s) { s.setString("x\nVexel Time: 50", 5); }, "Vexel", "1.0.2"},
        {"NUL in a text", [](Parameters& s) { s.setString(std::string("a\0b", 3), 5); }, "Vexel", "1.0.2"},
        {"colon in a name", [](Parameters& s) { s.descriptor(4).name = "Co:unt"; }, "Vexel", "1.0.2"},
        {"line feed in a name", [](Parameters& s) { s.descriptor(4).name = "Co\nunt"; }, "Vexel", "1.0.2"},
        {"trailing blank in a name", [](Parameters& s) { s.descriptor(4).name = "Count "; }, "Vexel", "1.0.2"},
        {"name past the limit", [](Parameters& s) { s.descriptor(4).name = std::string(256, 'c'); }, "Vexel", "1.0.2"},
        {"text past the limit", [](Parameters& s) { s.setString(std::string(253, 'a'), 5); }, "Vexel", "1.0.2"},
        {"line feed in the plug-in name", [](Parameters&) {}, "Vexel\nVexel Time: 50", "1.0.2"},
        {"line feed in the version", [](Parameters&) {}, "Vexel", "1\nVexel Time: 50"},
        {"no plug-in name", [](Parameters&) {}, nullptr, "1.0.2"},
        {"no version", [](Parameters&) {}, "Vexel", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingParameters s;
        declareAll(s);
        c.spoil(s);
        writeFile(path, original);
        EXPECT_THROW(s.saveToFile(path, c.plugin, c.version), std::invalid_argument);
        EXPECT_EQ(readFile(path), original);
    }
    // At the limit the text is written and reads back.
    Parameters s;
    declareAll(s);
    s.setString(std::string(252, 'a'), 5);
    s.saveToFile(path, "Vexel", "1.0.2");
    Parameters back;
    declareAll(back);
    back.loadFromFile(path);
    EXPECT_EQ(back.getString(5), std::string(252, 'a'));
}

TEST_F(PresetFileTest, SaveIntoAMissingFolderReportsIt) {
    EXPECT_THROW(p.saveToFile(dir + "/no/such/preset.txt", "Vexel", "1.0.2"), OV::SysException);
}

// A file-size limit set in a child makes the write stop part-way; the file
// saved before stays byte for byte, and no temporary file is left beside it.
TEST_F(PresetFileTest, SaveThatFailsPartWayKeepsThePreviousFile) {
    p.saveToFile(path, "Vexel", "1.0.2");
    const std::string before = readFile(path);
    ASSERT_GT(before.size(), 60u);
    setNonDefaults();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40, 40};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
        try {
            p.saveToFile(path, "Vexel", "1.0.2");
        } catch (const OV::SysException& e) {
            std::_Exit(e.code() == EFBIG ? 0 : 2);
        } catch (...) {
            std::_Exit(2);
        }
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save reported success; 2: not the write's own error";
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"preset.txt"});
    // The same save without the limit replaces the file.
    p.saveToFile(path, "Vexel", "1.0.2");
    EXPECT_NE(readFile(path), before);
}

// The limit that counts is the soft one, and a text of exactly its size is
// within it; one byte less refuses the save before the file is touched.
TEST_F(PresetFileTest, AFileSizeLimitOfExactlyTheTextsSizeSaves) {
    setNonDefaults();
    p.saveToFile(path, "Vexel", "1.0.2");
    const std::string text = readFile(path);
    writeFile(path, "old");
    for (const rlim_t soft : {rlim_t(text.size() - 1), rlim_t(text.size())}) {
        SCOPED_TRACE(soft);
        const bool fits = soft == text.size();
        const int code = inChild([&] {
            std::signal(SIGXFSZ, SIG_DFL);  // as in a user's process
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return int(kCannotSetUp);
            limit.rlim_cur = soft;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return int(kCannotSetUp);
            try {
                p.saveToFile(path, "Vexel", "1.0.2");
                return int(fits ? kAsExpected : kSaved);
            } catch (const OV::SysException& e) {
                if (fits || e.code() != EFBIG) std::fprintf(stderr, "child: %s\n", e.what());
                return int(!fits && e.code() == EFBIG ? kAsExpected : kOtherError);
            }
        });
        EXPECT_EQ(code, kAsExpected) << describe(code);
        EXPECT_EQ(readFile(path), fits ? text : "old");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"preset.txt"});
    }
}

// A save over what is not a regular file (a FIFO, a device node; named
// directly or through a link) is refused, with a temporary file and in place,
// and the node stays as it was.
TEST_F(PresetFileTest, SaveRefusesATargetThatIsNotARegularFile) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    struct Node {
        const char* what;
        mode_t type;
        dev_t device;
    } const nodes[] = {{"FIFO", S_IFIFO, 0}, {"device node (as /dev/null's)", S_IFCHR, makedev(1, 3)}};
    int box = 0;
    for (const Node& node : nodes) {
        for (const bool throughLink : {false, true}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(std::string(node.what) + (throughLink ? ", through a link" : "") +
                             (inPlace ? ", in place" : ", with a temporary file"));
                const std::string folder = dir + "/box" + std::to_string(++box);
                ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
                const std::string target = folder + "/node";
                if (::mknod(target.c_str(), node.type | 0666, node.device) != 0) {
                    ASSERT_NE(node.type, S_IFIFO) << std::strerror(errno);
                    std::printf("(no device node can be made here: %s)\n", std::strerror(errno));
                    continue;
                }
                ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
                const std::string saveAt = throughLink ? folder + "/link.txt" : target;
                if (throughLink) {
                    ASSERT_EQ(::symlink("node", saveAt.c_str()), 0);
                }
                const std::vector<std::string> namesBefore = namesIn(folder);
                const int code = inChild([&] {
                    if (inPlace && (::chmod(folder.c_str(), 0555) != 0 || !becomeUnprivileged()))
                        return int(kCannotSetUp);
                    try {
                        p.saveToFile(saveAt, "Vexel", "1.0.2");
                        return int(kSaved);
                    } catch (const OV::Exception& e) {
                        if (std::string(e.what()).find("not a regular file") != std::string::npos)
                            return int(kAsExpected);
                        std::fprintf(stderr, "child: %s\n", e.what());
                        return int(kOtherError);
                    }
                });
                EXPECT_EQ(code, kAsExpected) << describe(code);
                struct stat st {};
                ASSERT_EQ(::lstat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & S_IFMT, node.type);
                EXPECT_EQ(st.st_rdev, node.device);
                EXPECT_EQ(namesIn(folder), namesBefore);
            }
        }
    }
}

// A FIFO with no writer is refused at once instead of waited on (a child that
// hangs is ended by its alarm), named directly or through a link.
TEST_F(PresetFileTest, LoadRefusesAFifoWithoutWaitingForAWriter) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir + "/link.txt";
    ASSERT_EQ(::symlink("fifo", link.c_str()), 0);
    setNonDefaults();
    p.didCount = 0;
    for (const std::string& from : {fifo, link}) {
        SCOPED_TRACE(from);
        const int code = inChild([&] {
            try {
                p.loadFromFile(from);
                return int(kLoaded);
            } catch (const OV::Exception& e) {
                if (std::string(e.what()).find("not a regular file") == std::string::npos) {
                    std::fprintf(stderr, "child: %s\n", e.what());
                    return int(kOtherError);
                }
            }
            return int(p.getFloat(0) == 42 && p.didCount == 0 ? kAsExpected : kValuesChanged);
        });
        EXPECT_EQ(code, kAsExpected) << describe(code);
    }
}

// The save replaces the file a link names, keeps the mode of the file it
// replaces, and refuses a folder.
TEST_F(PresetFileTest, SaveReplacesTheLinkedFileAndKeepsItsMode) {
    writeFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir + "/link.txt";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    p.saveToFile(link, "Vexel", "1.0.2");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path).rfind(kHeader, 0), 0u);
    try {
        p.saveToFile(dir, "Vexel", "1.0.2");
        ADD_FAILURE() << "a folder was accepted";
    } catch (const OV::SysException& e) {
        EXPECT_EQ(e.code(), EISDIR);
    }
}

// The temporary file's name does not grow with the file's: names as long as
// the system takes save, and nothing else is left in the folder.
TEST_F(PresetFileTest, TheLongestFileNamesSave) {
    Parameters effect;
    vexel_test::declareEffectParameters(effect);
    for (const std::size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'p') + ".txt";
        ASSERT_NO_THROW(effect.saveToFile(dir + "/" + name, "Vexel", "1.0.2"));
        EXPECT_EQ(readFile(dir + "/" + name), kEffectDefaults);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
        ASSERT_EQ(::unlink((dir + "/" + name).c_str()), 0);
    }
}

// A link to a file that does not exist yet: the save creates the file, and
// the link stays a link.
TEST_F(PresetFileTest, SaveThroughADanglingLinkCreatesItsTarget) {
    Parameters effect;
    vexel_test::declareEffectParameters(effect);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string linkText;  // what the link holds
        std::string created;   // the file the save must make
    } const cases[] = {
        {"relative link", "sub/relative.txt", dir + "/sub/relative.txt"},
        {"absolute link", dir + "/sub/absolute.txt", dir + "/sub/absolute.txt"},
        {"link to a link", "link-1.txt", dir + "/sub/relative.txt"},  // made by the first case
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        if (i == 2) {
            ASSERT_EQ(::unlink(c.created.c_str()), 0);
        }
        const std::string link = dir + "/link-" + std::to_string(i + 1) + ".txt";
        ASSERT_EQ(::symlink(c.linkText.c_str(), link.c_str()), 0);
        ASSERT_NO_THROW(effect.saveToFile(link, "Vexel", "1.0.2"));
        EXPECT_EQ(readFile(c.created), kEffectDefaults);
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(namesIn(dir + "/sub"), (std::vector<std::string>{"absolute.txt", "relative.txt"}));
}

// Root saving another user's preset gives the new file that user's owner and
// group, and the file's mode.
TEST_F(PresetFileTest, RootKeepsTheOwnerGroupAndModeOfAnotherUsersPreset) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can save a file that stays another user's";
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    saveEffectDefaults(path);
    EXPECT_EQ(readFile(path), kEffectDefaults);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A writable preset in a folder its user cannot write to (no temporary file
// can be made there) is rewritten in place: shorter or longer than before, it
// ends up exactly the new text, with its owner and mode.
TEST_F(PresetFileTest, SaveInAFolderTheUserCannotWriteTo) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir + "/locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string preset = folder + "/preset.txt";
    for (const std::size_t previous : {std::size_t(5000), std::size_t(10)}) {
        SCOPED_TRACE(previous);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        writeFile(preset, std::string(previous, 'o'));
        ASSERT_EQ(::chmod(preset.c_str(), 0640), 0);
        giveToUnprivileged(preset);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);  // closed to the saver, which drops root if it has it
        struct stat before {};
        ASSERT_EQ(::stat(preset.c_str(), &before), 0);
        const int code = inChild([&] {
            if (!becomeUnprivileged()) return int(kCannotSetUp);
            // The folder really is closed to this user.
            const int probe = ::open((folder + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (probe >= 0 || errno != EACCES) {
                if (probe >= 0) ::close(probe);
                return int(kCannotSetUp);
            }
            saveEffectDefaults(preset);
            return int(kAsExpected);
        });
        ASSERT_EQ(code, kAsExpected) << describe(code);
        EXPECT_EQ(readFile(preset), kEffectDefaults);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"preset.txt"});
        struct stat after {};
        ASSERT_EQ(::stat(preset.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
    }
}

// Failed saves, with and without a temporary file: each reports the failure's
// own error and leaves the previous file byte for byte and nothing beside it.
// The condition is made in a child: a file-size limit (its signal at the
// default a user's process has, which ends the process at the first byte past
// the limit, or ignored), a full file system (a small private memory file
// system), a read-only folder and file (as a user: root passes modes) and a
// read-only mount (which binds root too).
enum class Condition {
    FileSizeLimit,
    FileSizeLimitSignalIgnored,
    FullFileSystem,
    ReadOnlyFileAndFolder,
    ReadOnlyMount,
};

struct FailedSaveCase {
    const char* what;
    Condition condition;
    bool unprivileged;  // in a folder closed to the saver: no temporary file, rewritten in place
    int error;
};

// Over a page of text (by default), so that a full memory file system stops a
// rewrite in place past the previous file's page.
void declareLongTexts(Parameters& s, int count = 24) {
    for (int i = 0; i < count; ++i) {
        ParamDesc text;
        text.type = ParamType::String;
        text.name = "Text " + std::to_string(i);
        text.values[kDefault].text = text.values[kCurrent].text = std::string(250, 'v');
        s.declare(text);
    }
}

void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.what; }

class FailedSave : public PresetFileTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, KeepsThePreviousFile) {
    const FailedSaveCase& c = GetParam();
    Parameters big;
    declareLongTexts(big);
    const std::string previous = std::string(kHeader) + std::string(900, 'o') + "\n";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir + "/box";
    const std::string preset = folder + "/preset.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    constexpr int kNoPrivateMount = 78;
    const int code = inChild([&] {
        const bool ownMount = c.condition == Condition::FullFileSystem || c.condition == Condition::ReadOnlyMount;
        if (ownMount && !privateMounts()) return kNoPrivateMount;
        if (c.condition == Condition::FullFileSystem &&
            ::mount("vexel-full", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return int(kCannotSetUp);
        writeFile(preset, previous);
        if (readFile(preset) != previous) return int(kCannotSetUp);
        if (c.unprivileged && ::geteuid() == 0 && ::chown(preset.c_str(), kNobody, kNobody) != 0)
            return int(kCannotSetUp);
        if (c.condition == Condition::FullFileSystem) {
            std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
            if (!filler) return int(kCannotSetUp);
            const std::string block(4096, 'f');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }
        if (c.condition == Condition::ReadOnlyMount &&
            (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
            return int(kCannotSetUp);
        if (c.condition == Condition::ReadOnlyFileAndFolder && ::chmod(preset.c_str(), 0444) != 0)
            return int(kCannotSetUp);
        if (c.unprivileged && (::chmod(folder.c_str(), 0555) != 0 || !becomeUnprivileged()))
            return int(kCannotSetUp);
        if (c.condition == Condition::FileSizeLimit || c.condition == Condition::FileSizeLimitSignalIgnored) {
            // Set either way: the runner that started the tests may ignore it.
            std::signal(SIGXFSZ, c.condition == Condition::FileSizeLimit ? SIG_DFL : SIG_IGN);
            const rlimit limit{2000, 2000};  // past the previous file, short of the new one
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return int(kCannotSetUp);
        }
        const std::vector<std::string> namesBefore = namesIn(folder);
        try {
            big.saveToFile(preset, "Vexel", "1.0.2");
            return int(kSaved);
        } catch (const OV::SysException& e) {
            if (e.code() != c.error) {
                std::fprintf(stderr, "child: %s\n", e.what());
                return int(kOtherError);
            }
        }
        if (readFile(preset) != previous) return int(kFileChanged);
        if (namesIn(folder) != namesBefore) return int(kLeftovers);
        return int(kAsExpected);
    });
    if (code == kNoPrivateMount) GTEST_SKIP() << "no private mount namespace here (needs root with CAP_SYS_ADMIN)";
    EXPECT_EQ(code, kAsExpected) << describe(code);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, FailedSave,
    ::testing::Values(FailedSaveCase{"FileSizeLimit", Condition::FileSizeLimit, false, EFBIG},
                      FailedSaveCase{"FullFileSystem", Condition::FullFileSystem, false, ENOSPC},
                      FailedSaveCase{"InPlaceFileSizeLimit", Condition::FileSizeLimit, true, EFBIG},
                      FailedSaveCase{"InPlaceFileSizeLimitSignalIgnored", Condition::FileSizeLimitSignalIgnored, true,
                                     EFBIG},
                      FailedSaveCase{"InPlaceFullFileSystem", Condition::FullFileSystem, true, ENOSPC},
                      FailedSaveCase{"ReadOnlyFileAndFolder", Condition::ReadOnlyFileAndFolder, true, EACCES},
                      FailedSaveCase{"ReadOnlyMount", Condition::ReadOnlyMount, false, EROFS}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) { return std::string(info.param.what); });

// A rewrite in place whose first write fails changed nothing, and says so.
// /proc/self/comm is such a file: regular and writable by its owner, in a
// folder that takes no new file, and a write at an offset is refused (ESPIPE).
// In a child: a write that went through would rename the process.
TEST_F(PresetFileTest, ARewriteInPlaceRefusedAtItsFirstByteLeavesTheFile) {
    const std::string comm = "/proc/self/comm";
    const int code = inChild([&] {
        {
            const int fd = ::open(comm.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::pwrite(fd, "x", 0, 0) != -1 || errno != ESPIPE) return int(kCannotSetUp);
            ::close(fd);
        }
        const std::string before = readFile(comm);
        Parameters effect;
        vexel_test::declareEffectParameters(effect);
        try {
            effect.saveToFile(comm, "Vexel", "1.0.2");
            return int(kSaved);
        } catch (const OV::SysException& e) {
            const std::string what = e.what();
            if (e.code() != ESPIPE || what.find("file was not changed") == std::string::npos ||
                what.find("put back") != std::string::npos) {
                std::fprintf(stderr, "child: %s\n", e.what());
                return int(kOtherError);
            }
        }
        return int(readFile(comm) == before ? kAsExpected : kFileChanged);
    });
    if (code == kCannotSetUp) GTEST_SKIP() << "/proc/self/comm takes writes at an offset here";
    EXPECT_EQ(code, kAsExpected) << describe(code);
}

// The temporary file was gone before the watcher looked at it.
constexpr int kNotSeen = 79;

// In a child: watches dir for files made in it until done is closed, and
// answers whether one was open to anyone but its maker the moment it was
// there. It drops root (so that modes bind it) once the watch is set, and
// then says so on ready.
int watchWhatIsMade(const std::string& dir, int ready, int done) {
    const bool anotherUser = ::geteuid() == 0;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (watch < 0 || folder < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0 || !becomeUnprivileged() ||
        ::write(ready, "r", 1) != 1)
        return int(kCannotSetUp);
    bool seen = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {done, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return int(kCannotSetUp);
        }
        if (!(fds[0].revents & POLLIN)) break;  // the save is over and every creation looked at
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (!(e->mask & IN_CREATE) || e->len == 0) continue;
            const int fd = ::openat(folder, e->name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            struct stat st {};
            const bool there = ::fstatat(folder, e->name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (fd >= 0) ::close(fd);
            if ((anotherUser && fd >= 0) || (there && (st.st_mode & 077) != 0)) {
                std::fprintf(stderr, "child: %s was %s, mode %o\n", e->name, fd >= 0 ? "readable" : "closed",
                             unsigned(st.st_mode & 07777));
                return int(kOpenToOthers);
            }
            seen = seen || there || fd >= 0;
        }
    }
    return int(seen ? kAsExpected : kNotSeen);
}

// Saved over a preset, private (0600) or open to its group (0640) and others
// (0664), the file being written is open to no one else at any moment: a
// watcher, as another user of the file's group when the tests run as root,
// looks at the temporary file the moment it is made, while megabytes are
// written into it. The saved file keeps the mode and holds the new text.
TEST_F(PresetFileTest, APresetIsOpenToNoOneElseWhileItIsSaved) {
    constexpr int kTexts = 32000;  // about 8 MB: writing it takes a while
    Parameters big;
    declareLongTexts(big, kTexts);
    std::string expected = kHeader;
    for (int i = 0; i < kTexts; ++i) expected += "Text " + std::to_string(i) + ": \"" + std::string(250, 'v') + "\"\n";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // the watcher reaches into the folder
    for (const mode_t mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        writeFile(path, "old");
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), 0, kNobody), 0);  // the watcher's group
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        std::string saveError = "not saved";
        const mode_t mask = ::umask(022);  // a user's usual mask, under which a new file is open to others
        const int code = inChild(
            [&] {
                ::close(ready[0]);
                ::close(done[1]);
                return watchWhatIsMade(dir, ready[1], done[0]);
            },
            [&] {
                ::close(ready[1]);
                ::close(done[0]);
                char r = 0;
                if (::read(ready[0], &r, 1) == 1) {
                    try {
                        big.saveToFile(path, "Vexel", "1.0.2");
                        saveError.clear();
                    } catch (const std::exception& e) {
                        saveError = e.what();
                    }
                }
                ::close(done[1]);
                ::close(ready[0]);
            });
        ::umask(mask);
        EXPECT_EQ(saveError, "");
        if (code == kNotSeen) {
            std::printf("(the temporary file was gone before the watcher looked at it)\n");
        } else {
            EXPECT_EQ(code, kAsExpected) << describe(code);
        }
        EXPECT_TRUE(readFile(path) == expected) << "the saved text differs";
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"preset.txt"});
    }
}

// ---- who may open a saved preset ------------------------------------------

// An access list (POSIX ACL) as the system stores it: a version, then a
// (tag, permissions, id) entry each, in tag order.
enum AclTag : std::uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20 };
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string storedAccessList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string list;
    const auto put = [&list](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) list += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return list;
}

// The file's access list as stored, or nullopt when it has none.
std::optional<std::string> accessListOf(const std::string& path) {
    char buf[1024];
    const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

struct Person {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;  // besides gid
};

// In a child: the rest runs as this person.
bool become(const Person& who) {
    return ::setgroups(who.groups.size(), who.groups.data()) == 0 && ::setresgid(who.gid, who.gid, who.gid) == 0 &&
           ::setresuid(who.uid, who.uid, who.uid) == 0;
}

// The people whose access is checked, in this order in an access text.
const Person kAlice{2001, 100, {}}, kBob{2002, 100, {}}, kCarol{2003, 3000, {}}, kDave{2004, 4000, {}},
    kErin{1000, 1000, {}}, kFrank{2005, 50, {}};
const Person* const kPeople[] = {&kAlice, &kBob, &kCarol, &kDave, &kErin, &kFrank};
// Savers besides those.
const Person kAliceIn3000{2001, 100, {3000}}, kRoot{0, 0, {}};

// Who may open path for reading and for writing: "r" or "-", then "w" or
// "-", per person, blank between ("rw r- -- -- -- --").
std::string whoMayOpen(const std::string& path) {
    std::string text;
    for (const Person* who : kPeople) {
        const int code = inChild([&] {
            if (!become(*who)) return int(kCannotSetUp);
            int may = 0;
            for (const int how : {O_RDONLY, O_WRONLY}) {
                const int fd = ::open(path.c_str(), how | O_CLOEXEC | O_NOCTTY);
                if (fd >= 0) {
                    may |= how == O_RDONLY ? 1 : 2;
                    ::close(fd);
                }
            }
            return may;
        });
        if (!text.empty()) text += ' ';
        text += code < 0 || code > 3 ? "??" : std::string(code & 1 ? "r" : "-") + (code & 2 ? "w" : "-");
    }
    return text;
}

struct Ids {
    uid_t uid;
    gid_t gid;
};

// A save, by the file's owner, another member of its group or root, of a
// file with an owner, group, mode and access list of its own, in a folder of
// its own: afterwards exactly those who could open the file before can, and
// the file still has its owner, group, mode and list. Where a new file cannot
// have them the file is rewritten where it is; nothing is left beside it
// either way. A file the save makes has the saver's ids and 0666 less umask.
struct AccessCase {
    const char* what;
    Person saver;  // uid 0: root
    Ids folderIds;
    mode_t folderMode;
    std::optional<std::string> folderDefaultList;
    std::optional<Ids> fileIds;  // none: the save makes the file
    mode_t fileMode;
    std::optional<std::string> fileList;
    const char* access;  // before the save (when there is a file) and after it
    bool replaced;       // a new file renamed over the old, or the old one rewritten
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

// Carol may read, through a list and a mask that lets her.
const std::string kCarolReadsFile = storedAccessList(
    {{kUserObj, 6, kNoId}, {kUser, 4, 2003}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
// What a folder gives the files made in it: carol may read them.
const std::string kCarolReadsNewFiles = storedAccessList(
    {{kUserObj, 7, kNoId}, {kUser, 4, 2003}, {kGroupObj, 5, kNoId}, {kMask, 5, kNoId}, {kOther, 5, kNoId}});

class PresetAccess : public PresetFileTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(PresetAccess, IsTheSameAfterTheSave) {
    const AccessCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of other users and save as them";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir + "/d";
    const std::string preset = folder + "/p.preset";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderIds.uid, c.folderIds.gid), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    if (c.fileIds) {
        writeFile(preset, "Plugin Name: Vexel\nVersion Number: 1.0.2\nVexel Time: 99\n");
        ASSERT_EQ(::chown(preset.c_str(), c.fileIds->uid, c.fileIds->gid), 0);
        ASSERT_EQ(::chmod(preset.c_str(), c.fileMode), 0);
    }
    // Lists last: the file made above has none of the folder's.
    for (const auto& [at, name, list] : {std::tuple{preset, "system.posix_acl_access", c.fileList},
                                         std::tuple{folder, "system.posix_acl_default", c.folderDefaultList}}) {
        if (list && ::setxattr(at.c_str(), name, list->data(), list->size(), 0) != 0) {
            if (errno == ENOTSUP) GTEST_SKIP() << "this file system keeps no access lists";
            FAIL() << at << ": " << std::strerror(errno);
        }
    }
    struct stat before {};
    if (c.fileIds) {
        ASSERT_EQ(::stat(preset.c_str(), &before), 0);
        ASSERT_EQ(whoMayOpen(preset), c.access) << "before the save";
    }

    const int code = inChild([&] {
        if (c.saver.uid != 0 && !become(c.saver)) return int(kCannotSetUp);
        ::umask(022);  // a user's usual mask
        saveEffectDefaults(preset);
        return int(kAsExpected);
    });
    ASSERT_EQ(code, kAsExpected) << describe(code);

    EXPECT_EQ(readFile(preset), kEffectDefaults);
    EXPECT_EQ(whoMayOpen(preset), c.access) << "after the save";
    struct stat after {};
    ASSERT_EQ(::stat(preset.c_str(), &after), 0);
    const Ids ids = c.fileIds.value_or(Ids{c.saver.uid, c.saver.gid});
    EXPECT_EQ(after.st_uid, ids.uid);
    EXPECT_EQ(after.st_gid, ids.gid);
    EXPECT_EQ(after.st_mode & 07777, c.fileIds ? c.fileMode : 0644u);
    EXPECT_EQ(accessListOf(preset), c.fileList);
    if (c.fileIds) {
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << (c.replaced ? "rewritten in place" : "replaced");
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"p.preset"});
}

// Access texts list alice, bob (both group 100), carol (3000), dave (4000),
// erin (1000) and frank (50).
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetAccess,
    ::testing::Values(
        AccessCase{"OwnerOutsideTheFilesGroup", kAlice, {2001, 100}, 0755, {}, Ids{2001, 3000}, 0640, {},
                   "rw -- r- -- -- --", false},
        AccessCase{"SetGroupIdFolderOfAnotherGroup", kAlice, {2001, 4000}, 02775, {}, Ids{2001, 3000}, 0640, {},
                   "rw -- r- -- -- --", false},
        AccessCase{"OwnerInTheFilesGroup", kAliceIn3000, {2001, 100}, 0755, {}, Ids{2001, 3000}, 0640, {},
                   "rw -- r- -- -- --", true},
        AccessCase{"FolderGivesAnAccessList", kAlice, {2001, 100}, 0755, kCarolReadsNewFiles, Ids{2001, 100}, 0640,
                   {}, "rw r- -- -- -- --", true},
        AccessCase{"FileHasAnAccessList", kAlice, {2001, 100}, 0755, {}, Ids{2001, 100}, 0640, kCarolReadsFile,
                   "rw r- r- -- -- --", true},
        AccessCase{"AnotherUsersFileThroughItsGroup", kBob, {2001, 100}, 0775, {}, Ids{2001, 100}, 0660, {},
                   "rw rw -- -- -- --", false},
        AccessCase{"RootKeepsOwnerAndGroupOfDifferentIds", kRoot, {0, 0}, 0755, {}, Ids{1000, 50}, 0640, {},
                   "-- -- -- -- rw r-", true},
        AccessCase{"ANewFileIsTheUmasksMode", kAlice, {2001, 100}, 0755, {}, std::nullopt, 0, {},
                   "rw r- r- r- r- r-", true}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.what); });

}  // namespace
