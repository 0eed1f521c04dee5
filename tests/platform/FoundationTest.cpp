// Foundation stand-ins: string compare, log sink, boxed values, bundles, URLs, threads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/foundation/Foundation.h"

namespace {

TEST(CaseInsensitiveCompare, AsciiTable) {
    struct Case { const char* a; const char* b; int expected; };
    // Each pair is checked in both orders with the sign flipped, so the comparison must be
    // antisymmetric and must return exactly -1, 0 or 1.
    const Case cases[] = {
        {"com.apple.finalcut", "COM.APPLE.FINALCUT", 0},
        {"com.apple.FinalCutExpress", "com.apple.finalcutexpress", 0},
        {"", "", 0},
        {"a", "B", -1},
        {"B", "a", 1},
        {"abc", "abcd", -1},
        {"abcd", "ABC", 1},
        {"[", "a", -1},          // '[' (0x5B) sorts below 'a', not between 'Z' and 'a' folded
        {"\xC3\x89", "\xC3\xA9", -1},  // bytes outside ASCII are not folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Foundation::caseInsensitiveCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Foundation::caseInsensitiveCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_TRUE(Foundation::equalsIgnoringCase("com.apple.motionapp", "Com.Apple.MotionApp"));
}

// A LogCapture takes the log sink for as long as it lives and gives it back to the earlier sink
// when it is destroyed.
TEST(Log, CaptureTakesLinesAsDataAndRestoresThePreviousSink) {
    std::vector<std::string> outer;
    // setLogSink returns the sink it replaces; outer should receive only the lines logged after
    // the capture has ended.
    Foundation::LogSink previous = Foundation::setLogSink([&](std::string_view l) { outer.emplace_back(l); });
    {
        Foundation::LogCapture capture;
        Foundation::log("Vexel: Out of memory!");
        // Format-like text is stored as it stands, and nothing expands it.
        Foundation::log("%s %n %d");
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Vexel: Out of memory!", "%s %n %d"}));
        // clear empties the captured lines, and the capture stays installed.
        capture.clear();
        EXPECT_TRUE(capture.lines().empty());
    }
    // The capture is gone by now, so this line goes to the outer sink alone.
    Foundation::log("after");
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
    Foundation::setLogSink(std::move(previous));
}

// Four threads log 50 lines each, so 4 * 50 = 200 lines must arrive, with none lost to concurrent
// writes.
TEST(Log, ConcurrentLinesAreAllKept) {
    Foundation::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) Foundation::log("thread " + std::to_string(t));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(capture.lines().size(), 200u);
}

TEST(Number, ReadingsByKind) {
    using Foundation::Number;
    EXPECT_TRUE(Number::withBool(true).boolValue());
    // A boolean read as an integer gives 1.
    EXPECT_EQ(Number::withBool(true).intValue(), 1);
    EXPECT_EQ(Number::withInt(2).intValue(), 2);
    EXPECT_EQ(Number::withUnsigned(7).unsignedIntValue(), 7u);
    // A negative int read as unsigned wraps modulo 2^32, so -1 gives 0xFFFFFFFF.
    EXPECT_EQ(Number::withInt(-1).unsignedIntValue(), 0xFFFFFFFFu);
    // A double converts by truncating toward zero: 3.9 gives 3 and -3.9 gives -3.
    EXPECT_EQ(Number::withDouble(3.9).intValue(), 3);
    EXPECT_EQ(Number::withDouble(-3.9).intValue(), -3);
    // Values a conversion cannot hold read as 0 instead of being undefined.
    EXPECT_EQ(Number::withDouble(std::nan("")).intValue(), 0);
    // 1e300 is outside the long long range, so it reads as 0.
    EXPECT_EQ(Number::withDouble(1e300).longLongValue(), 0);
    EXPECT_EQ(Number::withDouble(std::numeric_limits<double>::infinity()).unsignedIntValue(), 0u);
    // Equality compares values across kinds: true equals 1, but 0.5 does not equal 0, so the
    // comparison does not truncate.
    EXPECT_EQ(Number::withBool(true), Number::withInt(1));
    EXPECT_FALSE(Number::withDouble(0.5) == Number::withInt(0));
}

// Each typed lookup returns nullptr both for a missing key and for a key that holds another kind
// of value.
TEST(Dictionary, TypedLookups) {
    Foundation::Dictionary d;
    d.setObject("SupportsRowBytes", Foundation::Number::withBool(true));
    d.setObject("name", std::string("Vexel"));
    const int word = 42;
    d.setObject("FxThreadObject", Foundation::dataWithBytes(&word, sizeof word));
    EXPECT_EQ(d.count(), 3u);
    ASSERT_NE(d.numberForKey("SupportsRowBytes"), nullptr);
    EXPECT_TRUE(d.numberForKey("SupportsRowBytes")->boolValue());
    EXPECT_EQ(d.numberForKey("name"), nullptr);  // another kind of value
    EXPECT_EQ(d.objectForKey("missing"), nullptr);
    ASSERT_NE(d.dataForKey("FxThreadObject"), nullptr);
    // The stored data holds exactly the sizeof(int) bytes it was given.
    EXPECT_EQ(d.dataForKey("FxThreadObject")->size(), sizeof word);
    // Setting an existing key replaces its value, so the count stays at three.
    d.setObject("name", std::string("other"));
    EXPECT_EQ(*d.stringForKey("name"), "other");
    EXPECT_EQ(d.count(), 3u);
}

TEST(Bundle, IdentityAndMainBundle) {
    // The main bundle is process-wide, so it is saved here and restored at the end.
    const auto saved = Foundation::Bundle::mainBundle();
    const Foundation::Bundle b = Foundation::Bundle::withIdentity("com.orvane.vexel", "1.0.2");
    EXPECT_EQ(b.bundleIdentifier(), "com.orvane.vexel");
    EXPECT_EQ(b.shortVersion(), "1.0.2");
    EXPECT_EQ(b.objectForInfoDictionaryKey(Foundation::kBundleIdentifierKey), "com.orvane.vexel");
    // An empty version string reads as absent, not as an empty value.
    EXPECT_FALSE(Foundation::Bundle::withIdentity("x", "").shortVersion().has_value());
    // A bundle built from nullopt has no identity at all.
    EXPECT_FALSE(Foundation::Bundle(std::nullopt).bundleIdentifier().has_value());

    Foundation::Bundle::setMainBundle(std::make_shared<const Foundation::Bundle>(b));
    ASSERT_NE(Foundation::Bundle::mainBundle(), nullptr);
    EXPECT_EQ(Foundation::Bundle::mainBundle()->bundleIdentifier(), "com.orvane.vexel");
    // A null main bundle is accepted and reads back as null.
    Foundation::Bundle::setMainBundle(nullptr);
    EXPECT_EQ(Foundation::Bundle::mainBundle(), nullptr);
    Foundation::Bundle::setMainBundle(saved);
}

TEST(Url, ParsingTable) {
    // Each valid text must come back unchanged from absoluteString; invalid texts give no URL, so
    // their other fields go unchecked.
    struct Case { const char* text; bool valid; const char* scheme; bool absolute; };
    const Case cases[] = {
        {"https://orvane.example/vexel", true, "https", true},
        {"mailto:someone@example.com", true, "mailto", true},
        {"x-my.app+v1:rest", true, "x-my.app+v1", true},
        {"relative/path", true, "", false},
        {"https:", true, "https", false},
        {"1http://x", true, "", false},
        {"", false, "", false},
        {"https://a b", false, "", false},
        {"https://a\nb", false, "", false},
        {"https://\xC3\xA9", false, "", false},
    };
    for (const Case& c : cases) {
        const auto url = Foundation::URL::URLWithString(c.text);
        ASSERT_EQ(url.has_value(), c.valid) << c.text;
        if (!url) continue;
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->isAbsolute(), c.absolute) << c.text;
    }
}

TEST(Thread, MainThreadQuery) {
    // The test body runs on the thread the library treats as the main thread.
    EXPECT_TRUE(Foundation::isMainThread());
    bool onWorker = true;
    // join runs before onWorker is read, so the check does not race the worker.
    std::thread([&] { onWorker = Foundation::isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

}  // namespace
