// Loading a plug-in module through dlopen and making its principal class.
#include <gtest/gtest.h>

#include "host/HostBitmap.h"
#include "host/PluginModule.h"
#include "host/ReferenceHost.h"
#include "platform/foundation/Log.h"

namespace {

// The module's identity comes from its bundle, so the module's own accessors and those of bundle()
// agree; the constructor throws ModuleError when loading fails, as the next test shows.
TEST(PluginModule, LoadsAndAnswersItsIdentity) {
    RefHost::ReferenceHost host;
    // The capture is set up before the module is loaded and the filter made, so the "made" line is
    // its only entry when the filter is checked.
    Foundation::LogCapture log;
    RefHost::PluginModule module(VEXEL_TEST_MODULE);
    EXPECT_EQ(module.bundleIdentifier(), "com.orvane.vexel.testmodule");
    EXPECT_EQ(module.shortVersion(), "0.9.1");
    EXPECT_EQ(module.principalClassName(), "TestFxFilter");
    EXPECT_EQ(module.bundle().shortVersion(), "0.9.1");
    {
        // The filter lives in this inner scope so that its last reference is gone before the check
        // after the scope, which expects the filter's "gone" line.
        FxRef<FxFilter> filter = module.createFilter(&host);
        ASSERT_TRUE(filter);
        // The module shares the host's platform library: its log lines reach our sink.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"TestFxFilter: made"});
        EXPECT_TRUE(filter->properties().numberForKey(kFxPropertySupportsRowBytes)->boolValue());
        ASSERT_TRUE(filter->addParameters());
        // Keyframes on parameter 1 at times 0 and 10 with values 0 and 1; the render at time 5
        // falls halfway between them.
        ASSERT_TRUE(host.parameters().setKeyframe(1, 0, 0, 0.0));
        ASSERT_TRUE(host.parameters().setKeyframe(1, 0, 10, 1.0));

        RefHost::BitmapSpec spec;
        // A 3-pixel by 2-row bitmap with 4 extra bytes at the end of each row.
        spec.width = 3, spec.height = 2, spec.padding = 4;
        auto out = RefHost::HostBitmap::make(spec);
        FxRenderInfo info;
        info.time = 5;
        ASSERT_TRUE(filter->renderOutput(out.get(), nullptr, info));
        EXPECT_EQ(out->row(1)[11], 128);
        // The render made exactly one counted float read of parameter 1.
        EXPECT_EQ(host.parameters().calls(RefHost::ParamOp::GetFloat, 1), 1u);

        std::uint64_t w = 0;
        FxImageInfo input;
        input.width = 640, input.height = 480;
        // For a 640 by 480 input the filter reports an output width of 640.
        EXPECT_TRUE(filter->getOutputWidth(&w, nullptr, input, info));
        EXPECT_EQ(w, 640u);
    }
    EXPECT_EQ(log.lines().back(), "TestFxFilter: gone");
}

// Each failure throws ModuleError, whose message names the cause: the path of a file that is not
// there, or the entry symbol of a module that loads but lacks it.
TEST(PluginModule, BadModulesGiveClearErrors) {
    try {
        RefHost::PluginModule missing("/nonexistent/Vexel.so");
        FAIL() << "loaded a missing file";
    } catch (const RefHost::ModuleError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Vexel.so"), std::string::npos);
    }
    try {
        RefHost::PluginModule notPlugIn(VEXEL_TEST_MODULE_NOENTRY);
        FAIL() << "loaded a module without entry";
    } catch (const RefHost::ModuleError& e) {
        EXPECT_NE(std::string(e.what()).find("FxPlugModuleEntry"), std::string::npos);
    }
}

}  // namespace
