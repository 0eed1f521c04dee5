// The filter class as the host sees it: parameters and the About button,
// the properties, the parameter reads of a frame, the log texts of each
// stage, refused reads, bad images, missing interfaces and the module.
#include <dlfcn.h>

#include <limits>
#include <mutex>
#include <thread>

#include "OVCommon/OVBase/FxParameters.h"
#include "host/PluginModule.h"
#include "plugin/VexelPlugin.h"
#include "tests/effect/EffectTestSupport.h"

namespace effecttest {
namespace {

using RefHost::ParamKind;
using RefHost::ParamOp;

// The store lists the About button's id 1000 ahead of the four effect ids. Sliders must have
// identical parameter and slider ranges and a step of 0.01.
TEST_F(EffectFixture, AddParametersCreatesTheFourParametersAndAbout) {
    RefHost::ParameterStore& store = ref.parameters();
    EXPECT_EQ(store.ids(), (std::vector<FxParamId>{1000, 1, 2, 3, 4}));
    struct Expected {
        FxParamId id;
        ParamKind kind;
        const char* name;
        double def, min, max;
        FxParamFlags flags;
    } expected[] = {{1, ParamKind::FloatSlider, "Vexel Time", 3, 1, 100, 0x01},
                    {2, ParamKind::FloatSlider, "Random Vexel", 0, 0, 100, 0},
                    {3, ParamKind::Toggle, "Increase Vexely", 0, 0, 0, 0},
                    {4, ParamKind::Toggle, "Unmasked", 0, 0, 0, 0}};
    for (const Expected& e : expected) {
        const auto p = store.parameter(e.id);
        ASSERT_TRUE(p) << e.id;
        EXPECT_EQ(p->kind, e.kind);
        EXPECT_EQ(p->name, e.name);
        EXPECT_EQ(p->flags, e.flags);
        // Every parameter carries exactly one default value.
        EXPECT_EQ(p->defaults, std::vector<double>{e.def});
        if (e.kind == ParamKind::FloatSlider) {
            EXPECT_EQ(p->parameterMin, e.min);
            EXPECT_EQ(p->parameterMax, e.max);
            EXPECT_EQ(p->sliderMin, e.min);
            EXPECT_EQ(p->sliderMax, e.max);
            EXPECT_EQ(p->delta, 0.01);
        }
    }
    const auto about = store.parameter(kVexelAboutId);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->kind, ParamKind::HelpButton);
    EXPECT_EQ(about->name, "About");
    EXPECT_EQ(about->flags, 0x31u);
}

// With the creation interface switched off, addParameters must fail and leave the store empty.
TEST(FilterClass, AddParametersAnswersNoWithoutTheCreationInterface) {
    RefHost::ReferenceHost ref;
    ref.setAvailable(FxProtocol::FxParameterCreationAPI, false);
    FxRef<FxFilter> filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&ref));
    EXPECT_FALSE(filter->addParameters());
    EXPECT_EQ(ref.parameters().size(), 0u);
}

TEST(FilterClass, AddParametersAnswersNoWhenOneCreationIsRefused) {
    // Each of the four creations is refused in turn, on a fresh host each time, so a refusal of
    // any one of them fails the whole call.
    for (FxParamId id : {1u, 2u, 3u, 4u}) {
        RefHost::ReferenceHost ref;
        ref.parameters().refuse(ParamOp::Create, id);
        FxRef<FxFilter> filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&ref));
        EXPECT_FALSE(filter->addParameters()) << id;  // not only when the last one fails
    }
}

TEST_F(EffectFixture, PropertiesAndStaticAnswers) {
    const Foundation::Dictionary d = filter->properties();
    // Exactly these five keys are expected. Each must match both in value and in number kind (bool
    // or int).
    EXPECT_EQ(d.count(), 5u);
    const struct {
        const char* key;
        Foundation::Number value;
    } expected[] = {{"SupportsRowBytes", Foundation::Number::withBool(true)},
                    {"SupportsR408", Foundation::Number::withBool(false)},
                    {"SupportsR4fl", Foundation::Number::withBool(false)},
                    {"IsThreadSafe", Foundation::Number::withBool(true)},
                    {"DesiredProcessingColorInfo", Foundation::Number::withInt(2)}};
    for (const auto& e : expected) {
        const Foundation::Number* n = d.numberForKey(e.key);
        ASSERT_NE(n, nullptr) << e.key;
        EXPECT_EQ(n->kind(), e.value.kind()) << e.key;
        EXPECT_TRUE(*n == e.value) << e.key;
    }
    EXPECT_TRUE(filter->variesOverTime());
    EXPECT_TRUE(filter->frameCleanup());
    EXPECT_EQ(filter->createViewForParm(1), nullptr);
    EXPECT_TRUE(filter->parameterChanged(1));
    EXPECT_TRUE(filter->parameterChanged(1000));
    EXPECT_TRUE(filter->finishInitialSetup(nullptr));

    FxImageInfo in;
    in.width = 640;
    in.height = 360;
    // Height starts at 7 so the check can tell that a null height pointer leaves it untouched
    // while the width is still copied from the input.
    std::uint64_t w = 0, h = 7;
    EXPECT_TRUE(filter->getOutputWidth(&w, nullptr, in, renderInfoAt(0)));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 7u);
    EXPECT_TRUE(filter->getOutputWidth(&w, &h, in, renderInfoAt(0)));
    EXPECT_EQ(h, 360u);

    bool hardware = true, software = false;
    EXPECT_TRUE(filter->frameSetup(renderInfoAt(0), in, &hardware, &software));
    // Exactly one of the two flags must come back set.
    EXPECT_NE(hardware, software);
}

// In these cases, only release 13.4.0 with one side above 4096 answers hardware. A 4096 by 4096
// frame stays software, and releases 15.0, 9.8.0, 14.0 or no release stay software even at 8000 by
// 8000.
TEST(FrameSetup, AnswersByReleaseAndSize) {
    struct Case {
        const char* release;
        std::uint64_t w, h;
        bool hardware;
    } cases[] = {{"13.4.0", 4097, 100, true}, {"13.4.0", 100, 4097, true}, {"13.4.0", 4096, 4096, false},
                 {"15.0", 8000, 8000, false}, {"9.8.0", 8000, 8000, false}, {"14.0", 8000, 8000, false},
                 {nullptr, 8000, 8000, false}};
    for (const Case& c : cases) {
        FxImageInfo in;
        in.width = c.w;
        in.height = c.h;
        // Both flags start opposite to the expected answer, so the call must write each of them.
        bool hardware = !c.hardware, software = c.hardware;
        OV::Host::FxPlug::frameSetupAnswer(c.release, in, hardware, software);
        EXPECT_EQ(hardware, c.hardware) << (c.release ? c.release : "none") << " " << c.w << "x" << c.h;
        EXPECT_EQ(software, !c.hardware);
    }
}

// Pressing About a second time must not open another window. The first press's window has a text
// field whose text begins with the name-and-version line.
TEST_F(EffectFixture, AboutOpensOneWindowThatOkCloses) {
    ASSERT_TRUE(ref.parameters().pressButton(kVexelAboutId));
    ASSERT_TRUE(ref.parameters().pressButton(kVexelAboutId));  // brings the open one to the front
    const std::vector<AppKit::Window*> open = ref.windows().openWindows();
    ASSERT_EQ(open.size(), 1u);
    bool found = false;
    for (const auto& view : open[0]->contentView().subviews())
        if (const auto* field = dynamic_cast<const AppKit::TextField*>(view.get())) {
            // rfind with start position 0 matches only at the beginning, so this is a prefix test.
            EXPECT_EQ(field->stringValue().rfind("Vexel 1.0.2\n", 0), 0u) << field->stringValue();
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(ref.windows().pressButton(open[0], "OK"));
    EXPECT_TRUE(ref.windows().openWindows().empty());
    // With no window open, destroyAllWindows must not attempt any destroy that the host counts as
    // bad.
    filter->destroyAllWindows();  // nothing open: nothing happens
    EXPECT_EQ(ref.windows().badDestroys(), 0u);
}

TEST_F(EffectFixture, AboutWindowClosesWithTheFilter) {
    ASSERT_TRUE(ref.parameters().pressButton(kVexelAboutId));
    ASSERT_EQ(ref.windows().openWindows().size(), 1u);
    // Releasing the filter alone must close its open About window.
    filter.reset();
    EXPECT_TRUE(ref.windows().openWindows().empty());
}

// A retrieval interface that records the id of every read before passing it on.
class RecordingManager final : public FxApiManager {
public:
    // ref_ is declared before retrieval_, so it is bound first. retrieval_ only stores a reference
    // back to this object.
    explicit RecordingManager(RefHost::ReferenceHost& ref) : ref_(ref), retrieval_(*this) {}
    FxProtocolObject* apiForProtocol(FxProtocol protocol) override {
        if (protocol == FxProtocol::FxParameterRetrievalAPI) return &retrieval_;
        return ref_.apiForProtocol(protocol);
    }
    std::vector<FxParamId> reads() const {
        // The lock pairs with the one in note, and the vector is returned by copy so callers never
        // read it while a render appends.
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    class Retrieval final : public FxParameterRetrievalAPI {
    public:
        explicit Retrieval(RecordingManager& m) : m_(m) {}
        // Casting to FxApiManager makes the reference host's own apiForProtocol answer. The lookup
        // therefore reaches the host's retrieval interface and never this recorder.
        FxParameterRetrievalAPI& host() {
            return *FxApiFor<FxParameterRetrievalAPI>(static_cast<FxApiManager*>(&m_.ref_));
        }
        void note(FxParamId id) {
            std::lock_guard lock(m_.mutex_);
            m_.reads_.push_back(id);
        }
        bool getFloatValue(double& v, FxParamId id, double t) override { note(id); return host().getFloatValue(v, id, t); }
        bool getIntValue(std::int32_t& v, FxParamId id, double t) override { note(id); return host().getIntValue(v, id, t); }
        bool getBoolValue(bool& v, FxParamId id, double t) override { note(id); return host().getBoolValue(v, id, t); }
        bool getRedValue(double& r, double& g, double& b, FxParamId id, double t) override {
            note(id);
            return host().getRedValue(r, g, b, id, t);
        }
        bool getXValue(double& x, double& y, FxParamId id, double t) override { note(id); return host().getXValue(x, y, id, t); }
        // Flag, bitmap and texture reads are forwarded without being noted, so the recorded list
        // holds value reads only.
        bool getParameterFlags(FxParamFlags& f, FxParamId id) override { return host().getParameterFlags(f, id); }
        bool getBitmap(FxBitmap*& b, double* ox, double* oy, const FxRenderInfo& i, FxParamId id, double t) override {
            return host().getBitmap(b, ox, oy, i, id, t);
        }
        bool getTexture(FxTexture*& x, double* ox, double* oy, const FxRenderInfo& i, FxParamId id, double t) override {
            return host().getTexture(x, ox, oy, i, id, t);
        }

    private:
        RecordingManager& m_;
    };

    RefHost::ReferenceHost& ref_;
    Retrieval retrieval_;
    mutable std::mutex mutex_;
    std::vector<FxParamId> reads_;
};

// Each frame must read the four parameters twice, in id order, at both times. According to
// RefusedRead, the first four reads belong to the region-of-interest pass and the second four to
// the render stage.
TEST(FilterClass, EightParameterReadsPerFrameInOrder) {
    RefHost::ReferenceHost ref;
    RecordingManager manager(ref);
    FxRef<FxFilter> filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&manager));
    ASSERT_TRUE(filter->addParameters());
    for (double time : {0.0, 2.0}) {
        auto in = randomBitmap(kRGBA_U8, 16, 8, false, 3);
        auto out = makeBitmap(kRGBA_U8, 16, 8, false);
        // Only reads made after this mark are compared, so the earlier frame's reads do not count.
        const std::size_t before = manager.reads().size();
        ASSERT_TRUE(filter->renderOutput(out.get(), in.get(), renderInfoAt(time)));
        const std::vector<FxParamId> reads = manager.reads();
        EXPECT_EQ(std::vector<FxParamId>(reads.begin() + static_cast<std::ptrdiff_t>(before), reads.end()),
                  (std::vector<FxParamId>{1, 2, 3, 4, 1, 2, 3, 4}));
    }
}

// The i-th read of a frame (0..7) refused once.
struct RefusedRead {
    ParamOp op;
    FxParamId id;
    // Selects which of the two passes of a frame gets the refused read.
    std::uint64_t after;  // 0: the region-of-interest pass; 1: the render stage
    const char* line;
};

class RefusedReads : public EffectFixture, public ::testing::WithParamInterface<RefusedRead> {};

TEST_P(RefusedReads, FailTheFrameWithTheLogTextOfTheirStage) {
    const RefusedRead& r = GetParam();
    // The final argument limits the refusal to one read.
    ref.parameters().refuse(r.op, r.id, r.after, 1);
    auto in = randomBitmap(kRGBA_U8, 24, 10, false, 5);
    auto out = makeBitmap(kRGBA_U8, 24, 10, false);
    fillBytes(*out, 0x77);
    EXPECT_FALSE(render(0, in.get(), out.get()));
    // Refusals in the first pass log a line prefixed with the effect's name. Refusals in the
    // render stage log the bare call name.
    EXPECT_EQ(log.lines(), std::vector<std::string>{r.line});
    EXPECT_TRUE(allZero(*out));  // never stale pixels, whichever stage failed
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

// Four parameters times two stages gives eight cases, one for each read of a frame.
INSTANTIATE_TEST_SUITE_P(
    EachRead, RefusedReads,
    ::testing::Values(RefusedRead{ParamOp::GetFloat, kTimeId, 0, "Vexel: getFloatValue failed"},
                      RefusedRead{ParamOp::GetFloat, kRandomId, 0, "Vexel: getFloatValue failed"},
                      RefusedRead{ParamOp::GetBool, kIncreaseId, 0, "Vexel: getBoolValue failed"},
                      RefusedRead{ParamOp::GetBool, kUnmaskedId, 0, "Vexel: getBoolValue failed"},
                      RefusedRead{ParamOp::GetFloat, kTimeId, 1, "getFloatValue failed"},
                      RefusedRead{ParamOp::GetFloat, kRandomId, 1, "getFloatValue failed"},
                      RefusedRead{ParamOp::GetBool, kIncreaseId, 1, "getBoolValue failed"},
                      RefusedRead{ParamOp::GetBool, kUnmaskedId, 1, "getBoolValue failed"}));

// Four bad input/output combinations must each fail with one log line: a missing output, a missing
// input, 16-bit images, and mismatched depths.
TEST_F(EffectFixture, ImagesNoPathHandlesFailCleanly) {
    auto in8 = randomBitmap(kRGBA_U8, 8, 8, false, 1);
    auto out8 = makeBitmap(kRGBA_U8, 8, 8, false);
    auto out32 = makeBitmap(kRGBA_F32, 8, 8, false);
    RefHost::BitmapSpec spec16;
    spec16.width = spec16.height = 8;
    spec16.depth = 16;
    auto in16 = RefHost::HostBitmap::make(spec16);
    auto out16 = RefHost::HostBitmap::make(spec16);
    // The images start nonzero, so an all-zero result afterwards shows the output was cleared and
    // not simply left alone.
    fillBytes(*in16, 0x40);
    fillBytes(*out16, 0x55);
    fillBytes(*out32, 0x55);
    struct Case {
        FxImage* in;
        FxImage* out;
        const char* text;
    } cases[] = {
        {in8.get(), nullptr, "Vexel: OV::Host::FxPlug::Host::renderFrame: the host gave no output image"},
        {nullptr, out8.get(), "Vexel: OV::Host::FxPlug::Host::renderFrame: the host gave no input image"},
        {in16.get(), out16.get(),
         "Vexel: OV::Host::FxPlug::Host::renderFrame: 16-bit images are not supported (8 and 32 bits per channel "
         "are)"},
        {in8.get(), out32.get(),
         "Vexel: OV::Host::FxPlug::Host::renderFrame: the input and output images differ in depth"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(render(0, c.in, c.out));
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.text});
    }
    // Refused, and no stale pixels handed back.
    EXPECT_TRUE(allZero(*out16));
    // The depth-mismatch output is 32-bit, and it too is cleared.
    EXPECT_TRUE(allZero(*out32));
}

// Each optional interface missing in turn: no crash, and the answers the
// adapter gives without it.
class MissingInterface : public ::testing::TestWithParam<FxProtocol> {};

// A missing creation interface makes addParameters fail. The About button is also absent without
// creation v4. Rendering fails only without creation, retrieval or host resources, and it then
// logs exactly one line.
TEST_P(MissingInterface, FilterStillAnswers) {
    RefHost::ReferenceHost ref;
    const FxProtocol missing = GetParam();
    ref.setAvailable(missing, false);
    Foundation::LogCapture log;
    {
        // The filter lives in this inner scope, so it is destroyed before the leak report is read.
        FxRef<FxFilter> filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(&ref));
        const bool created = filter->addParameters();
        EXPECT_EQ(created, missing != FxProtocol::FxParameterCreationAPI);
        EXPECT_EQ(ref.parameters().has(kVexelAboutId), created && missing != FxProtocol::FxParameterCreationAPI_v4);
        EXPECT_EQ(filter->properties().count(), 5u);
        EXPECT_TRUE(filter->parameterChanged(1));
        EXPECT_TRUE(filter->finishInitialSetup(nullptr));
        // The result is ignored because the About button may not exist with this protocol missing.
        ref.parameters().pressButton(kVexelAboutId);
        filter->destroyAllWindows();

        auto in = randomBitmap(kRGBA_U8, 20, 12, false, 9);
        auto out = makeBitmap(kRGBA_U8, 20, 12, false);
        const bool rendered = filter->renderOutput(out.get(), in.get(), renderInfoAt(0));
        const bool needed = missing == FxProtocol::FxParameterCreationAPI ||
                            missing == FxProtocol::FxParameterRetrievalAPI ||
                            missing == FxProtocol::FxHostResourcesAPI;
        EXPECT_EQ(rendered, !needed);
        if (!rendered) {
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
    EXPECT_EQ(ref.memory().leakReport(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EachProtocol, MissingInterface,
    ::testing::Values(FxProtocol::FxParameterCreationAPI, FxProtocol::FxParameterCreationAPI_v2,
                      FxProtocol::FxParameterCreationAPI_v4, FxProtocol::FxParameterRetrievalAPI,
                      FxProtocol::FxParameterRetrievalAPI_v2, FxProtocol::FxParameterSettingAPI,
                      FxProtocol::FxParameterSettingAPI_v2, FxProtocol::FxVersioningAPI, FxProtocol::FxKeyframeAPI,
                      FxProtocol::FxHostResourcesAPI, FxProtocol::FxProgressAPI, FxProtocol::FxWindowAPI,
                      FxProtocol::FxTemporalImageAPI),
    [](const ::testing::TestParamInfo<FxProtocol>& info) { return std::string(FxProtocolName(info.param)); });

// The module is loaded from its build path. Its bundle identifier, short version and principal
// class name must match the values listed here.
TEST(Module, LoadsThroughTheHostAndRenders) {
    RefHost::PluginModule module(VEXEL_MODULE_PATH);
    EXPECT_EQ(module.bundleIdentifier(), "com.orvane.vexel");
    EXPECT_EQ(module.shortVersion(), "1.0.2");
    EXPECT_EQ(module.principalClassName(), "VexelFxFilter");
    // The module exports its entry and nothing of its own code.
    void* handle = ::dlopen(VEXEL_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(::dlsym(handle, "FxPlugModuleEntry"), nullptr);
    // The mangled name of VexelFxFilter::create must not be exported.
    EXPECT_EQ(::dlsym(handle, "_ZN13VexelFxFilter6createEP12FxApiManager"), nullptr);
    ::dlclose(handle);

    RefHost::ReferenceHost ref;
    {
        FxRef<FxFilter> filter = module.createFilter(&ref);
        ASSERT_TRUE(filter);
        ASSERT_TRUE(filter->addParameters());
        ASSERT_TRUE(ref.parameters().setValue(kUnmaskedId, 0, 1));
        auto in = randomBitmap(kARGB_F32, 33, 17, true, 4);
        auto out = makeBitmap(kARGB_F32, 33, 17, true);
        // With Unmasked set, time 0 must copy the input unchanged, while time 2 must leave the
        // output all zero.
        EXPECT_TRUE(filter->renderOutput(out.get(), in.get(), renderInfoAt(0)));
        EXPECT_EQ(pixels(*out), pixels(*in));
        EXPECT_TRUE(filter->renderOutput(out.get(), in.get(), renderInfoAt(2)));
        EXPECT_TRUE(allZero(*out));
    }
    EXPECT_EQ(ref.memory().leakReport(), "");
}

TEST(AdapterHelpers, RectsQualityAndImageParameters) {
    using namespace OV::Host::FxPlug;
    // The fields behave as min-x, min-y, max-x, max-y: a and b bound to {0,-5,20,10}. empty has
    // equal first and third fields, and boundingRect skips it on either side.
    const Rect a{0, 0, 10, 10}, b{5, -5, 20, 8}, empty{3, 3, 3, 9};
    EXPECT_EQ(boundingRect(a, b), (Rect{0, -5, 20, 10}));
    EXPECT_EQ(boundingRect(empty, b), b);
    EXPECT_EQ(boundingRect(a, empty), a);
    EXPECT_TRUE(rectContains(a, Rect{2, 2, 5, 5}));
    EXPECT_FALSE(rectContains(a, b));
    // Scaling truncates toward zero: -1.5 gives -1, 1.5 gives 1, 3.5 gives 3 and 4.5 gives 4.
    EXPECT_EQ(scaleRect(Rect{-3, 3, 7, 9}, 0.5f), (Rect{-1, 1, 3, 4}));
    // Results beyond the int range clamp: 3e9 gives INT_MAX and -3e9 gives INT_MIN. A NaN factor
    // gives an all-zero rect.
    EXPECT_EQ(scaleRect(Rect{1, -1, 2, 0}, 3e9f), (Rect{2147483647, -2147483647 - 1, 2147483647, 0}));
    EXPECT_EQ(scaleRect(a, std::numeric_limits<float>::quiet_NaN()), (Rect{0, 0, 0, 0}));
    // offsetRect does not clamp: INT_MAX plus 1 comes back as INT_MIN.
    EXPECT_EQ(offsetRect(Rect{2147483647, 0, 0, 0}, 1, 2), (Rect{-2147483647 - 1, 2, 1, 2}));

    RefHost::ReferenceHost ref;
    VexelPluginFxPlug plugin(nullptr);
    plugin.bindHost(&ref, nullptr);
    plugin.setParameterTables(kVexelParameterIds, kVexelParameterVersions);
    ASSERT_TRUE(plugin.createParameters());
    // Qualities 0 and 1 map to factors 0.25 and 0.75. Quality 2, and any value above it such as 7,
    // maps to 1.0. The quality value itself is written back unchanged.
    for (auto [quality, factor] : {std::pair{0ull, 0.25f}, {1ull, 0.75f}, {2ull, 1.0f}, {7ull, 1.0f}}) {
        plugin.renderInfo.quality = quality;
        std::uint64_t q = 99;
        float f = 0;
        plugin.qualityScale(q, f);
        EXPECT_EQ(q, quality);
        EXPECT_EQ(f, factor);
    }
    auto params = plugin.newParameters();
    plugin.declareParameters(*params);
    // Index 0 is the image parameter. Index 1 is a slider, so the lookup must throw
    // invalid_argument with this message.
    EXPECT_EQ(imageParameterIndex(*params, 0), 0u);
    try {
        imageParameterIndex(*params, 1);
        ADD_FAILURE() << "a slider is not an image parameter";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid layer parameter");
    }
    EXPECT_EQ(plugin.temporalSampleCount(5.0, 0), 0u);  // the effect asks for no other frames
    std::vector<double> times;
    plugin.temporalSampleTimes(times, 0, 5.0);
    EXPECT_TRUE(times.empty());

    EXPECT_STREQ(plugin.pluginName(), "Vexel");
    EXPECT_STREQ(plugin.pluginDescription(), "Flicker creation");
    EXPECT_STREQ(plugin.pluginVersion(), "1.0.2");
    EXPECT_STREQ(plugin.vendorName(), "Orvane");
    EXPECT_STREQ(plugin.nameSuffix(), "_FX3");
    OV::Host::FxPlug::WordPair pair;
    plugin.fillWordPair(pair);
    EXPECT_EQ(pair.first, 1u);
    EXPECT_EQ(pair.second, 2u);
    int w = 0, h = 0;
    plugin.defaultSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    // Each declare call appends four parameters, so two calls on one set leave eight.
    auto twice = plugin.newParameters();
    plugin.declareParameters(*twice);
    plugin.declareParameters(*twice);
    EXPECT_EQ(twice->count(), 8);  // declaring never clears the set
}

}  // namespace
}  // namespace effecttest

namespace effecttest {
namespace {

// An effect that follows parameter changes, to check the adapter's routing.
class ChangeRecorder final : public VexelPlugin<OV::Host::FxPlug::Host> {
public:
    bool handlesParameterChanges() override { return true; }
    void onParameterChanged(Parameters& params, int index) override {
        indexes.push_back(index);
        counts.push_back(params.count());
    }
    std::vector<int> indexes, counts;
};

TEST(AdapterRouting, ParameterChangesReachTheEffectByIndex) {
    RefHost::ReferenceHost ref;
    ChangeRecorder plugin;
    plugin.bindHost(&ref, nullptr);
    plugin.setParameterTables(kVexelParameterIds, kVexelParameterVersions);
    // Each id becomes its position in kVexelParameterIds, so 1, 4 and 3 become 0, 3 and 2. The
    // About id 1000 produces no call.
    for (FxParamId id : {1u, 4u, 1000u, 3u}) plugin.parameterChanged(id);
    EXPECT_EQ(plugin.indexes, (std::vector<int>{0, 3, 2}));  // the About button reaches nothing
    // Every change sees a set of four parameters.
    EXPECT_EQ(plugin.counts, (std::vector<int>{4, 4, 4}));
    plugin.indexes.clear();
    EXPECT_TRUE(plugin.finishInitialSetup());  // on the main thread: every parameter
    EXPECT_EQ(plugin.indexes, std::vector<int>{-1});
    plugin.indexes.clear();
    // The thread is joined before indexes is read, so the check sees everything the thread did.
    // Off the main thread, finishInitialSetup still succeeds but reports no change.
    std::thread([&] { EXPECT_TRUE(plugin.finishInitialSetup()); }).join();
    EXPECT_TRUE(plugin.indexes.empty());
}

}  // namespace
}  // namespace effecttest

namespace effecttest {
namespace {

// With no manager at all, parameter creation fails but properties and parameterChanged still
// answer. A render fails at its first float read and logs exactly that stage's line.
TEST(FilterClass, WithoutAnyApiManager) {
    Foundation::LogCapture log;
    FxRef<FxFilter> filter = FxRef<FxFilter>::adopt(VexelFxFilter::create(nullptr));
    EXPECT_FALSE(filter->addParameters());
    EXPECT_EQ(filter->properties().count(), 5u);
    EXPECT_TRUE(filter->parameterChanged(2));
    auto in = randomBitmap(kRGBA_U8, 8, 8, false, 2);
    auto out = makeBitmap(kRGBA_U8, 8, 8, false);
    EXPECT_FALSE(filter->renderOutput(out.get(), in.get(), renderInfoAt(0)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Vexel: getFloatValue failed"});
    filter->destroyAllWindows();
}

}  // namespace
}  // namespace effecttest
