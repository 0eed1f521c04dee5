// renderGPU against renderCPU, the device calls of its steps, transfers,
// texture wrapping and kernel launches.
#include <algorithm>
#include <stdexcept>

#include "GpuTestSupport.h"
#include "image/Exception.h"
#include "image/GaussianBlurFxPlug.h"
#include "image/blend/BlendFilterFxPlug.h"
#include "image/color/BalanceFilter.h"
#include "image/color/HSVCCFilter.h"

namespace gputest {
namespace {

using Render = GpuFixture;
using Calls = std::vector<std::string>;
using Leaf = OV::Image::FilterLayer<Host>;
using Clear = OV::Image::ClearFilter<Host>;
using Blend = OV::Image::BlendFilter<Host>;
using Blur = OV::Image::GaussianBlurFilter<Host>;
using OV::Image::kModeKernel;
using OV::Image::kModeProcessor;

// A texture the device knows by name; the graph never reads its pixels.
class TestTexture final : public FxTexture {
public:
    TestTexture(std::uint64_t w, std::uint64_t h) : FxTexture(info(w, h)) {}
    void getTextureCoords(double* l, double* r, double* b, double* t) const override {
        *l = 0;
        *r = double(width());
        *b = 0;
        *t = double(height());
    }
    void bind() override {}
    void enable() override {}
    void disable() override {}
    std::uint32_t textureId() const override { return 7; }
    std::uint32_t target() const override { return 0x84F5; }

private:
    static FxImageInfo info(std::uint64_t w, std::uint64_t h) {
        FxImageInfo i;
        i.width = w;
        i.height = h;
        i.depth = 8;
        i.imageKind = 2;
        return i;
    }
};

// ---- modes ----

TEST_F(Render, GpuEnabledAndProcessingModes) {
    auto input = bitmap(20, 20);
    Layer in(&host, input.get());
    Graph g;
    auto* leaf = g.add<Leaf>(&in);
    auto* node = g.add<InvertNode>(leaf, -1);
    auto* clear = g.add<Clear>();

    GpuContext noTable;
    noTable.enabled = true;
    GpuContext disabled;
    device.fillContext(disabled);
    disabled.enabled = false;
    EXPECT_FALSE(node->gpuEnabled(nullptr));
    EXPECT_FALSE(node->gpuEnabled(&noTable));
    EXPECT_FALSE(node->gpuEnabled(&disabled));
    EXPECT_TRUE(node->gpuEnabled(&context));
    for (GpuContext* c : {static_cast<GpuContext*>(nullptr), &noTable, &disabled}) {
        EXPECT_EQ(node->processingMode(c), kModeProcessor);
        EXPECT_EQ(clear->processingMode(c), kModeProcessor);
        EXPECT_EQ(leaf->processingMode(c), kModeProcessor);
    }
    // No device program yet; the clear needs none; the leaf once it has the context.
    EXPECT_EQ(node->processingMode(&context), kModeProcessor);
    EXPECT_EQ(clear->processingMode(&context), kModeKernel);
    EXPECT_EQ(leaf->processingMode(&context), kModeProcessor);
    leaf->compileKernel(host, &context, PixelFormat{});
    EXPECT_EQ(leaf->processingMode(&context), kModeKernel);
    node->compileKernel(host, &context, PixelFormat{});

    const struct {
        const char* what;
        int outputLimit;  // query 1003
        int inputLimit;   // query 1002
        Rect requested;
        Rect inputRequested;
        std::int32_t override;
        OV::Image::ProcessingMode expected;
    } cases[] = {
        {"no limits", 0, 0, {0, 0, 20, 20}, {0, 0, 20, 20}, -1, kModeKernel},
        {"override 2", 0, 0, {0, 0, 20, 20}, {0, 0, 20, 20}, 2, 2},
        {"override 3", 0, 0, {0, 0, 20, 20}, {0, 0, 20, 20}, 3, 3},
        {"override 0 (over budget)", 0, 0, {0, 0, 20, 20}, {0, 0, 20, 20}, 0, kModeProcessor},
        {"output wider than 1003", 10, 0, {0, 0, 11, 5}, {0, 0, 11, 5}, -1, kModeProcessor},
        {"output at 1003", 10, 0, {0, 0, 10, 10}, {0, 0, 10, 10}, -1, kModeKernel},
        {"input taller than 1002", 0, 8, {0, 0, 8, 8}, {0, 0, 4, 9}, -1, kModeProcessor},
        {"input at 1002", 0, 8, {0, 0, 8, 8}, {0, 0, 8, 8}, -1, kModeKernel},
        {"negative answers are no limit", -5, -5, {0, 0, 20, 20}, {0, 0, 20, 20}, -1, kModeKernel},
        {"limits apply to overrides", 10, 0, {0, 0, 20, 20}, {0, 0, 20, 20}, 2, kModeProcessor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setQuery(OV::Image::kQueryMaxOutputExtent, c.outputLimit);
        device.setQuery(OV::Image::kQueryMaxInputExtent, c.inputLimit);
        node->requestedArea = c.requested;
        leaf->requestedArea = c.inputRequested;
        node->modeOverride = c.override;
        EXPECT_EQ(node->processingMode(&context), c.expected);
    }
}

TEST_F(Render, NullContextAndHostAreRefused) {
    auto target = bitmap(2, 2);
    Layer out(&host, target.get());
    Clear clear;
    Ref ref;
    ref.adoptLayer(&out, false);
    bool exclusive = false;
    EXPECT_THROW(clear.renderGPU(host, nullptr, &gpuHost, out, ref, exclusive), std::invalid_argument);
    GpuContext noTable;
    EXPECT_THROW(clear.renderGPU(host, &noTable, &gpuHost, out, ref, exclusive), std::invalid_argument);
    EXPECT_THROW(clear.renderGPU(host, &context, nullptr, out, ref, exclusive), std::invalid_argument);
}

// ---- same pixels as the processor ----

TEST_F(Render, ChainsMatchTheProcessor) {
    // Each chain is built twice over the same input: rendered by renderGraph,
    // then through renderGPU with the device modes given per test node.
    const struct {
        const char* what;
        std::function<Node*(Graph&, Node* leaf, bool device)> build;
        std::size_t kernelRuns;  // entry 25
        std::size_t clears;      // entry 20
    } chains[] = {
        {"kernel, sync, custom",
         [](Graph& g, Node* leaf, bool d) -> Node* {
             Node* a = g.add<InvertNode>(leaf, d ? 1 : -1);
             Node* b = g.add<InvertNode>(a, d ? 2 : -1);
             return g.add<InvertNode>(b, d ? 3 : -1);
         },
         2, 0},
        {"clear on the device, added to the source",
         [](Graph& g, Node* leaf, bool d) -> Node* {
             Node* c = g.add<Clear>();
             Node* a = g.add<InvertNode>(c, d ? 1 : -1);
             return g.add<AddNode>(a, leaf, d ? 1 : -1, -7);
         },
         2, 1},
        {"blend on the processor over device results",
         [](Graph& g, Node* leaf, bool d) -> Node* {
             Node* a = g.add<InvertNode>(leaf, d ? 1 : -1);
             Node* b = g.add<AddNode>(leaf, a, d ? 1 : -1, 3);
             return g.add<Blend>(b, a, 0, 0.5f);
         },
         2, 0},
        {"blur on the processor between device kernels",
         [](Graph& g, Node* leaf, bool d) -> Node* {
             Node* a = g.add<InvertNode>(leaf, d ? 1 : -1);
             auto* blur = g.add<Blur>(a, OV::Image::BlurRadius{1.5f, 1.0f, 0.0f}, 0, 0);
             return g.add<InvertNode>(blur, d ? 2 : -1);
         },
         1, 0},
        {"a shared node",
         [](Graph& g, Node* leaf, bool d) -> Node* {
             Node* a = g.add<InvertNode>(leaf, d ? 1 : -1);
             Node* b = g.add<InvertNode>(a, d ? 1 : -1);
             return g.add<AddNode>(a, b, d ? 1 : -1, 0);
         },
         3, 0},
        {"the leaf alone", [](Graph&, Node* leaf, bool) -> Node* { return leaf; }, 0, 0},
    };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.what);
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(bottomUp ? "rows upwards in memory" : "rows downwards");
            auto input = bitmap(9, 7, pattern, bottomUp);
            Layer in(&host, input.get());
            std::vector<std::uint8_t> expected;
            {
                Graph g;
                Node* root = chain.build(g, g.add<Leaf>(&in), false);
                auto target = bitmap(9, 7);
                Layer out(&host, target.get());
                OV::Image::runGraph<Host>(root, host, out);
                expected = bytesOf(out);
            }
            Graph g;
            Node* root = chain.build(g, g.add<Leaf>(&in), true);
            for (OV::Image::GraphWalker<Node> walk(root); walk; walk.advance()) walk.current()->prepare(host);
            auto target = bitmap(9, 7, {}, bottomUp);
            Layer out(&host, target.get());
            device.clearCalls();
            renderOnDevice(root, out);
            EXPECT_EQ(bytesOf(out), expected);
            const std::vector<int> e = device.entries();
            EXPECT_EQ(std::size_t(std::count(e.begin(), e.end(), 25)), chain.kernelRuns);
            EXPECT_EQ(std::size_t(std::count(e.begin(), e.end(), 20)), chain.clears);
        }
    }
}


// ---- the device calls of each node's steps ----

TEST_F(Render, CallSequences) {
    auto input = bitmap(4, 3, pattern);
    Layer in(&host, input.get());
    const struct {
        const char* what;
        std::function<Node*(Graph&)> build;
        Calls calls;
        Calls hooks;  // hook@number of device calls before it
    } cases[] = {
        {"a bitmap leaf under a device kernel",
         [&](Graph& g) -> Node* { return g.add<InvertNode>(g.add<Leaf>(&in), 1); },
         {"23 invert", "5 1003", "5 1002",                     // program, mode
          "11 0,0,4,3 f2 -> #1",                               // output buffer
          "5 1041", "12 0,0,4,3 rb16 fl0 -> #2", "18 #2 c4",   // the leaf's view uploaded
          "25 invert #1<#2",                                   // kernel
          "5 1041", "19 #1>host 0,0,4,3>0,0,4,3", "22 #1 c1028 0,0",  // into the host's output
          "15 #2", "15 #1"},
         {"node@0", "node@3", "gpu@3", "cpu@5", "gpu@7", "cpu@9"}},
        {"a device clear under a device kernel",
         [&](Graph& g) -> Node* { return g.add<InvertNode>(g.add<Clear>(), 1); },
         {"23 invert", "5 1003", "5 1002", "11 0,0,4,3 f2 -> #1", "20 #1 0,0,4,3",
          "5 1000",  // the clear's buffer is adopted only by a buffers-only device
          "11 0,0,4,3 f2 -> #2", "25 invert #2<#1", "5 1041", "19 #2>host 0,0,4,3>0,0,4,3", "22 #2 c1028 0,0",
          "15 #1", "15 #2"},
         {"node@0", "node@3", "gpu@3", "gpu@4", "gpu@6", "gpu@7", "cpu@9"}},
        {"a processor blend over a leaf and a device kernel",
         [&](Graph& g) -> Node* {
             return g.add<Blend>(g.add<Leaf>(&in), g.add<InvertNode>(g.add<Leaf>(&in), 1), 0, 0.5f);
         },
         // The kernel's output is a view of the blend's: downloaded there, never again.
         {"23 invert", "5 1003", "5 1002", "11 0,0,4,3 f2 -> #1", "5 1041", "12 0,0,4,3 rb16 fl0 -> #2",
          "18 #2 c4", "25 invert #1<#2", "5 1041", "19 #1>host 0,0,4,3>0,0,4,3", "22 #1 c1028 0,0", "15 #2",
          "15 #1"},
         {"node@0", "node@0", "node@0", "node@3", "gpu@3", "cpu@5", "gpu@7", "cpu@9", "cpu@12"}},
        {"a split blur on the processor",
         [&](Graph& g) -> Node* {
             auto* b = g.add<Blur>(g.add<Leaf>(&in), OV::Image::BlurRadius{1, 1, 0}, 0, 0);
             b->prepare(host);
             return b;
         },
         {"5 1011", "5 1011"},  // each pass asks how the device filters 8-bit samples
         {"node@0", "node@1", "node@2", "cpu@2", "cpu@2"}},
        {"a leaf into the host's output",
         [&](Graph& g) -> Node* { return g.add<Leaf>(&in); },
         {},
         {"node@0", "cpu@0"}},
        {"a device clear into the host's output",
         [&](Graph& g) -> Node* { return g.add<Clear>(); },
         {"11 0,0,4,3 f2 -> #1", "20 #1 0,0,4,3", "5 1041", "19 #1>host 0,0,4,3>0,0,4,3", "22 #1 c1028 0,0",
          "15 #1"},
         {"node@0", "gpu@0", "gpu@1", "cpu@3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.programs.clear();
        device.clearCalls();
        gpuHost.stamped.clear();
        {
            Graph g;
            Node* root = c.build(g);
            auto target = bitmap(4, 3);
            Layer out(&host, target.get());
            renderOnDevice(root, out);
        }
        EXPECT_EQ(device.calls(), c.calls);
        EXPECT_EQ(gpuHost.stamped, c.hooks);
    }
}

// ---- failures ----

TEST_F(Render, FailingEntriesFailCleanly) {
    auto input = bitmap(5, 4, pattern);
    Layer in(&host, input.get());
    const struct {
        int entry;
        bool throughHost;
        const char* text;
    } cases[] = {
        {23, true, "device entry 23 failed"},
        {25, false, "deviceRunKernel: the device could not run the kernel"},
        {25, true, "device entry 25 failed"},
        {11, false, "renderGPU: the device made no image"},
        {12, false, "uploadLayer: the device made no image"},
        {18, false, "uploadLayer: the device refused the command"},
        {19, false, "downloadLayer: the device copy failed"},
        {22, false, "downloadLayer: the device refused the command"},
        {20, false, "clear: the device could not clear the image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        context.programs.clear();
        device.failEntry(c.entry, 1, c.throughHost ? &gpuHost : nullptr, 4);
        {
            Graph g;
            Node* a = g.add<InvertNode>(g.add<Leaf>(&in), 1);
            Node* b = g.add<AddNode>(a, g.add<Clear>(), 1, 0);
            auto target = bitmap(5, 4);
            Layer out(&host, target.get());
            try {
                renderOnDevice(b, out);
                ADD_FAILURE() << "the render should have failed";
            } catch (const OV::Exception& e) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
        device.clearFailures();
        context.programs.clear();
        EXPECT_EQ(device.liveObjects(), 0u);
        EXPECT_EQ(device.livePrograms(), 0u);
        EXPECT_EQ(gpuHost.errorText, nullptr);
    }
}

TEST_F(Render, ABuildThatGivesNoProgramRendersOnTheProcessor) {
    auto input = bitmap(5, 4, pattern);
    Layer in(&host, input.get());
    std::vector<std::uint8_t> expected;
    {
        Graph g;
        Node* a = g.add<InvertNode>(g.add<Leaf>(&in), -1);
        auto target = bitmap(5, 4);
        Layer out(&host, target.get());
        OV::Image::runGraph<Host>(a, host, out);
        expected = bytesOf(out);
    }
    device.failEntry(23);  // answers null
    Graph g;
    auto* a = g.add<InvertNode>(g.add<Leaf>(&in), 1);
    auto target = bitmap(5, 4);
    Layer out(&host, target.get());
    renderOnDevice(a, out);
    EXPECT_EQ(bytesOf(out), expected);
    EXPECT_EQ(a->processed, 1);
    const std::vector<int> e = device.entries();
    EXPECT_EQ(std::count(e.begin(), e.end(), 25), 0);
}

// ---- transfers ----

TEST_F(Render, UploadAndDownloadKeepTheRowDirection) {
    for (bool sourceUp : {false, true})
        for (bool targetUp : {false, true}) {
            SCOPED_TRACE(std::string(sourceUp ? "source upwards" : "source downwards") +
                         (targetUp ? ", target upwards" : ", target downwards"));
            auto templ = bitmap(1, 1);
            Layer like(&host, templ.get());
            auto source = bitmap(5, 3, pattern, sourceUp);
            Layer src(&host, source.get());
            Leaf leaf(&src);
            InvertNode node(&leaf, -1);
            Ref ref;
            ref.adoptLayer(&src, false);
            device.clearCalls();
            OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &like, ref, false);
            ASSERT_TRUE(ref.gpuImage && ref.gpuImage->deviceObject);
            // Positive row bytes from the first row in memory, the flag toggled for upward rows.
            EXPECT_EQ(device.calls()[1], std::string("12 0,0,5,3 rb20 fl") + (sourceUp ? "2" : "0") + " -> #1");
            const RefHost::DeviceImageView v = device.view(ref.gpuImage->deviceObject);
            for (std::int32_t y = 0; y < 3; ++y)
                for (std::int32_t x = 0; x < 5; ++x)
                    ASSERT_EQ(std::memcmp(v.at(x, y), pixelAddress(src, x, y), 4), 0) << x << "," << y;
            // Back into a layer of either direction.
            auto back = bitmap(5, 3, {}, targetUp);
            Layer dst(&host, back.get());
            Ref into;
            into.adoptLayer(&dst, false);
            into.assignGpu(ref);
            OV::Image::downloadLayer<Host>(node, host, &context, &gpuHost, &like, into, false);
            EXPECT_EQ(bytesOf(dst), std::vector<std::uint8_t>(bytesOf(dst).size(), 0));  // has pixels: not forced
            OV::Image::downloadLayer<Host>(node, host, &context, &gpuHost, &like, into, true);
            EXPECT_EQ(bytesOf(dst), bytesOf(src));
            // An upload to an image that has its object is a copy, and only when forced.
            device.clearCalls();
            OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &like, ref, false);
            EXPECT_TRUE(device.calls().empty());
            OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &like, ref, true);
            EXPECT_EQ(device.calls(), (Calls{"5 1041", "19 host>#1 0,0,5,3>0,0,5,3"}));
        }
}
}  // namespace
}  // namespace gputest
