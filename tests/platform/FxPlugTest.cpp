// FxPlug stand-ins: reference counts, bitmap descriptions, the typed API
// lookup and the runtime class table.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/fxplug/FxPlug.h"

namespace {

// The destructor is private, so only release can destroy a Counted; each destruction is counted
// through the caller's int.
class Counted : public FxObject {
public:
    explicit Counted(int& deaths) : deaths_(deaths) {}

private:
    ~Counted() override { ++deaths_; }
    int& deaths_;
};

TEST(FxObject, RetainReleaseAndRef) {
    int deaths = 0;
    // A new object starts with one retain, and that retain belongs to the test.
    auto* o = new Counted(deaths);
    EXPECT_EQ(o->retainCount(), 1u);
    {
        // retaining adds a retain (2), and copying adds another (3).
        FxRef<Counted> a = FxRef<Counted>::retaining(o);
        FxRef<Counted> b = a;
        EXPECT_EQ(o->retainCount(), 3u);
        // A move passes the retain along without changing the count and leaves b empty.
        FxRef<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(o->retainCount(), 3u);
    }
    // Leaving the scope releases a and c, and the empty b releases nothing, so the count is back
    // to 1.
    EXPECT_EQ(o->retainCount(), 1u);
    // The base object answers true for any selector name.
    EXPECT_TRUE(o->respondsToSelector("anything"));
    // The last release takes the count to zero and destroys the object.
    o->release();
    EXPECT_EQ(deaths, 1);
}

TEST(FxBitmap, CreateChecksTheDescription) {
    std::vector<std::uint8_t> memory(4096);
    // Only width, height and depth vary between cases; the image kind is always 1.
    auto info = [](std::uint64_t w, std::uint64_t h, std::uint64_t d) {
        FxImageInfo i;
        i.width = w, i.height = h, i.depth = d, i.imageKind = 1;
        return i;
    };
    struct Case { FxImageInfo info; std::int64_t rowBytes; bool withData; bool ok; };
    // The shortest valid row is width * 4 * (depth / 8) bytes, and a negative rowBytes is judged
    // by its size alone.
    const Case cases[] = {
        {info(3, 2, 8), 32, true, true},
        {info(3, 2, 8), 12, true, true},    // packed
        {info(3, 2, 8), 11, true, false},   // shorter than a row
        {info(3, 2, 8), -32, true, true},   // rows upwards in memory
        {info(3, 2, 8), -11, true, false},
        {info(3, 2, 16), 24, true, true},
        {info(3, 2, 32), 48, true, true},
        {info(3, 2, 12), 64, true, false},  // no such depth
        {info(3, 2, 8), 32, false, false},  // no memory for the pixels
        {info(0, 0, 8), 0, false, true},    // an empty bitmap needs none
        {info(3, 2, 8), std::numeric_limits<std::int64_t>::min(), true, false},
        {info(std::uint64_t(1) << 62, 1, 32), 64, true, false},  // size beyond 64 bits
        {info(1, std::uint64_t(1) << 62, 8), 1 << 12, true, false},
    };
    for (const Case& c : cases) {
        // Pixel data points into the middle of the buffer, or is null when a case has no memory.
        FxBitmap* b = FxBitmap::create(c.info, c.rowBytes, c.withData ? memory.data() + 2048 : nullptr);
        EXPECT_EQ(b != nullptr, c.ok) << "width " << c.info.width << " depth " << c.info.depth << " rowBytes "
                                      << c.rowBytes;
        if (!b) continue;
        EXPECT_EQ(b->imageType(), kFxImageTypeBitmap);
        EXPECT_EQ(b->rowBytes(), c.rowBytes);
        // bytes reports bytes per sample, depth / 8.
        EXPECT_EQ(b->bytes(), c.info.depth / 8);
        EXPECT_EQ(b->imageInfo(), c.info);
        EXPECT_EQ(b->origin(), kFxImageOriginBottomLeft);
        b->release();
    }
}

// The filter is asked on each create, and a false answer makes create return nullptr; this filter
// refuses only the first call.
TEST(FxBitmap, CreationFilterCanRefuse) {
    std::vector<std::uint8_t> memory(64);
    FxImageInfo i;
    i.width = 1, i.height = 1, i.depth = 8;
    int asked = 0;
    auto saved = FxBitmap::setCreationFilter([&](const FxImageInfo&) { return ++asked != 1; });
    EXPECT_EQ(FxBitmap::create(i, 4, memory.data()), nullptr);
    FxBitmap* second = FxBitmap::create(i, 4, memory.data());
    ASSERT_NE(second, nullptr);
    // The bitmap uses the caller's pointer as it was given.
    EXPECT_EQ(second->dataPtr(), memory.data());
    second->release();
    FxBitmap::setCreationFilter(std::move(saved));
}

// OnlyProgress is both the manager and the single API it serves; it answers nullptr for every
// other protocol.
class OnlyProgress final : public FxApiManager, public FxProgressAPI {
public:
    FxProtocolObject* apiForProtocol(FxProtocol p) override {
        if (p != FxProtocol::FxProgressAPI) return nullptr;
        // The cast selects the FxProgressAPI base, so the pointer returned is that subobject's
        // address.
        return static_cast<FxProgressAPI*>(this);
    }
    bool updateProgress(double) override { return false; }
    bool userHasCancelled() override { return false; }
};

TEST(FxApiManager, TypedLookup) {
    OnlyProgress m;
    // FxApiFor maps the requested type to its protocol, returns a typed pointer, and gives nullptr
    // for a null manager.
    EXPECT_EQ(FxApiFor<FxProgressAPI>(&m), static_cast<FxProgressAPI*>(&m));
    EXPECT_EQ(FxApiFor<FxWindowAPI>(&m), nullptr);
    EXPECT_EQ(FxApiFor<FxProgressAPI>(nullptr), nullptr);
    // FxProtocolName spells the enumerator as text, version suffix included.
    EXPECT_STREQ(FxProtocolName(FxProtocol::FxParameterCreationAPI_v4), "FxParameterCreationAPI_v4");
    EXPECT_STREQ(FxProtocolName(FxProtocol::FxTemporalImageAPI), "FxTemporalImageAPI");
}

// Caps gives fixed answers, and its version number is checked after creation to prove this object
// was the one built.
class Caps final : public FxHostCapabilities {
public:
    bool hostIsFCP() override { return true; }
    bool hostIsFCE() override { return false; }
    bool hostIsMotion() override { return false; }
    std::uint32_t hostVersionNumber() override { return 0x0A130000; }
    bool parameterChangedUsableForAllParameters() override { return false; }
    bool notifiesParameterChangedForGenerators() override { return false; }
    bool supportsTemporalBitmaps() override { return true; }
    bool supportsHiddenParameters() override { return false; }
    bool supportsDisabledParameters() override { return false; }
    bool supportsGroupParameters() override { return false; }
    bool upscalesFields() override { return false; }
    bool formatsFloatRGBABitmapsAsARGB() override { return true; }
};

// CapsClass is registered under the host capabilities class name and records the manager it is
// given, so the test can check that the manager is passed through.
class CapsClass final : public FxRuntimeClass {
public:
    const std::string& name() const override { return name_; }
    FxObject* newWithAPIManager(FxApiManager* m) override {
        manager = m;
        return new Caps;
    }
    FxApiManager* manager = nullptr;

private:
    std::string name_ = kFxHostCapabilitiesClassName;
};

// WrongClass uses the same name but builds an object of an unrelated type.
class WrongClass final : public FxRuntimeClass {
public:
    const std::string& name() const override { return name_; }
    FxObject* newWithAPIManager(FxApiManager*) override { return new FxBitmapHolder; }

private:
    // Not a capabilities object: the typed lookup must refuse it.
    class FxBitmapHolder final : public FxObject {};
    std::string name_ = kFxHostCapabilitiesClassName;
};

TEST(FxRuntime, ClassLookupByName) {
    OnlyProgress m;
    // Nothing is registered under the name yet, so both the lookup and the creation give nullptr.
    EXPECT_EQ(FxClassFromString("FxHostCapabilities"), nullptr);
    EXPECT_EQ(FxNewHostCapabilities(&m), nullptr);

    CapsClass cls;
    // The table keeps the pointer to this stack object, so the class must be unregistered before
    // the test returns.
    FxRegisterClass(&cls);
    EXPECT_EQ(FxClassFromString("FxHostCapabilities"), &cls);
    EXPECT_EQ(FxClassFromString("fxhostcapabilities"), nullptr);  // names are exact
    // The class is found by its exact name, and its newWithAPIManager is called with m.
    FxHostCapabilities* caps = FxNewHostCapabilities(&m);
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(cls.manager, &m);
    EXPECT_EQ(caps->hostVersionNumber(), 0x0A130000u);
    caps->release();

    WrongClass other;
    FxUnregisterClass(&other);  // not the registered class: no effect
    EXPECT_EQ(FxClassFromString("FxHostCapabilities"), &cls);
    FxUnregisterClass(&cls);
    EXPECT_EQ(FxClassFromString("FxHostCapabilities"), nullptr);

    // The object built here is not an FxHostCapabilities, so creation gives nullptr even though
    // the name matches.
    FxRegisterClass(&other);
    EXPECT_EQ(FxNewHostCapabilities(&m), nullptr);  // released, not leaked (ASan)
    // Unregistering leaves the table empty for later tests.
    FxUnregisterClass(&other);
}

}  // namespace
