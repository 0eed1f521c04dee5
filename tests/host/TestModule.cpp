// A minimal plug-in module that proves the loading path: its entry answers
// the bundle identity and makes a filter with the host's API manager.
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/fxplug/FxPlug.h"

namespace {

// A test filter that a host can load: FxPlugModuleEntry returns one static info record holding the
// ABI constant, identity strings, the principal class name and createPrincipal. The host calls
// createPrincipal with its API manager to make a TestFxFilter. The filter keeps that manager and
// asks it for parameter APIs when needed: the creation API while adding parameters, the retrieval
// API while rendering. It adds one float slider, reports software-only rendering and an output the
// size of its input, and fills every output row with the slider's value at the frame's time.
class TestFxFilter final : public FxFilter {
public:
    explicit TestFxFilter(FxApiManager* manager) : manager_(manager) { Foundation::log("TestFxFilter: made"); }

    Foundation::Dictionary properties() override {
        Foundation::Dictionary d;
        d.setObject(kFxPropertySupportsRowBytes, Foundation::Number::withBool(true));
        d.setObject(kFxPropertyIsThreadSafe, Foundation::Number::withBool(true));
        return d;
    }
    bool variesOverTime() override { return true; }
    bool addParameters() override {
        auto* create = FxApiFor<FxParameterCreationAPI>(manager_);
        // Fails when the manager has no creation API. Otherwise the result is what addFloatSlider
        // answers. Its second argument, 1, is the same value renderOutput passes to getFloatValue.
        return create && create->addFloatSlider("Level", 1, 0.5, 0, 1, 0, 1, 0.01, 0);
    }
    bool parameterChanged(FxParamId) override { return true; }
    bool finishInitialSetup(Foundation::Error*) override { return true; }
    bool getOutputWidth(std::uint64_t* width, std::uint64_t* height, const FxImageInfo& input,
                        const FxRenderInfo&) override {
        if (width) *width = input.width;
        if (height) *height = input.height;
        return true;
    }
    bool frameSetup(const FxRenderInfo&, const FxImageInfo&, bool* hardware, bool* software) override {
        if (hardware) *hardware = false;
        if (software) *software = true;
        return true;
    }
    // Fills an 8-bit output with the "Level" parameter at the frame's time.
    bool renderOutput(FxImage* output, FxImage*, const FxRenderInfo& info) override {
        auto* get = FxApiFor<FxParameterRetrievalAPI>(manager_);
        double level = 0;
        if (!output || !get || output->depth() != 8 || !output->dataPtr() || !get->getFloatValue(level, 1, info.time))
            return false;
        // Maps a level to a byte with rounding. For example, 0.5 gives 127.5 + 0.5 = 128.
        const auto value = static_cast<unsigned char>(level * 255.0 + 0.5);
        // Rows begin rowBytes apart and only width * 4 bytes of each row are written, four per
        // pixel. Any padding past that in a row keeps its bytes.
        for (std::uint64_t y = 0; y < output->height(); ++y)
            std::memset(static_cast<unsigned char*>(output->dataPtr()) + static_cast<std::int64_t>(y) * output->rowBytes(),
                        value, output->width() * 4);
        return true;
    }
    bool frameCleanup() override { return true; }
    AppKit::View* createViewForParm(FxParamId) override { return nullptr; }
    void destroyAllWindows() override {}

private:
    // The destructor is private, so code outside the class cannot delete a TestFxFilter directly.
    ~TestFxFilter() override { Foundation::log("TestFxFilter: gone"); }
    FxApiManager* manager_;
};

FxFilter* createPrincipal(FxApiManager* manager) { return new TestFxFilter(manager); }

}  // namespace

extern "C" const FxPlugModuleInfo* FxPlugModuleEntry() {
    // A function-local static is built once and returned by address on every call, so the pointer
    // stays valid after the entry returns.
    static const FxPlugModuleInfo info{kFxPlugModuleAbi, "com.orvane.vexel.testmodule", "0.9.1", "TestFxFilter",
                                       &createPrincipal};
    return &info;
}
