// renderGPU against renderCPU, the device calls of its steps, transfers,
// texture wrapping and kernel launches.
#include <algorithm>
#include <stdexcept>

#include "GpuTestSupport.h"
#include "image/Exception.h"
#include "fximage/GaussianBlurFxPlug.h"
#include "fximage/BlendFilterFxPlug.h"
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
    // The id defaults to 7, the id under which the tests store pixels with device.setTexture; the
    // corner texture uses 9 and the second full-frame texture 8. Width and height reach the base
    // class only through the image info built by info().
    TestTexture(std::uint64_t w, std::uint64_t h, std::uint32_t id = 7) : FxTexture(info(w, h)), id_(id) {}
    // Coordinates run in whole pixels from 0 to the width and 0 to the height, with bottom at 0,
    // not in a 0 to 1 range.
    void getTextureCoords(double* l, double* r, double* b, double* t) const override {
        *l = 0;
        *r = double(width());
        *b = 0;
        *t = double(height());
    }
    // Binding, enabling and disabling do nothing; the device meets the texture only through
    // textureId and target, which its calls log as t<id>/<target>.
    void bind() override {}
    void enable() override {}
    void disable() override {}
    std::uint32_t textureId() const override { return id_; }
    std::uint32_t target() const override { return 0x84F5; }

private:
    // Set once at construction, so each TestTexture keeps the id it was made with.
    std::uint32_t id_;
    // Only width, height, depth and kind are set; every other field keeps FxImageInfo's defaults.
    static FxImageInfo info(std::uint64_t w, std::uint64_t h) {
        FxImageInfo i;
        i.width = w;
        i.height = h;
        i.depth = 8;
        i.imageKind = 2;
        return i;
    }
};

// An invert that prefers device images for its output.
class ImageInvertNode : public InvertNode {
public:
    using InvertNode::InvertNode;
    // Returns true for every context, so the render gives this node a device image of its own
    // (entry 13 in the call log) rather than a buffer, as the CallSequences case for it shows.
    bool prefersDeviceImage(GpuContext*) const override { return true; }
};

// A test node that asks each input only for the part it covers, as the
// blend does: an input outside the requested area is asked for nothing.
template <class Base>
class Clipping final : public Base {
public:
    using Base::Base;
    // The requested area is copied and clipped to the input's output area. An input lying wholly
    // outside, such as one at {20,20,25,24} under a request for {0,0,9,7}, gets an empty rect and
    // so is asked for nothing.
    Rect inputArea(const Rect& area, int index) const override {
        Rect r = area;
        return OV::Image::intersectRect(r, this->inputs[std::size_t(index)]->outputArea());
    }
};

// ---- modes ----

TEST_F(Render, GpuEnabledAndProcessingModes) {
    // A 20 by 20 input, large enough for the limit cases below to exceed or meet 8 and 10.
    auto input = bitmap(20, 20);
    Layer in(&host, input.get());
    Graph g;
    auto* leaf = g.add<Leaf>(&in);
    // Mode -1 keeps the node's default mode; the cases below set modeOverride directly instead.
    auto* node = g.add<InvertNode>(leaf, -1);
    auto* clear = g.add<Clear>();

    // Enabled but with no device table filled in.
    GpuContext noTable;
    noTable.enabled = true;
    // Filled from the device like the fixture's context, then switched off, so only the enabled
    // flag differs.
    GpuContext disabled;
    device.fillContext(disabled);
    disabled.enabled = false;
    // All three conditions are needed: a context, a table in it and the enabled flag; only the
    // fixture's context passes.
    EXPECT_FALSE(node->gpuEnabled(nullptr));
    EXPECT_FALSE(node->gpuEnabled(&noTable));
    EXPECT_FALSE(node->gpuEnabled(&disabled));
    EXPECT_TRUE(node->gpuEnabled(&context));
    // Any context the device cannot use leaves every node on the processor, whatever the node is.
    for (GpuContext* c : {static_cast<GpuContext*>(nullptr), &noTable, &disabled}) {
        EXPECT_EQ(node->processingMode(c), kModeProcessor);
        EXPECT_EQ(clear->processingMode(c), kModeProcessor);
        EXPECT_EQ(leaf->processingMode(c), kModeProcessor);
    }
    // No device program yet; the clear needs none; the leaf once it has the context.
    EXPECT_EQ(node->processingMode(&context), kModeProcessor);
    // The clear reaches kernel mode with no program compiled, while the invert and the leaf do not
    // until compileKernel has run.
    EXPECT_EQ(clear->processingMode(&context), kModeKernel);
    EXPECT_EQ(leaf->processingMode(&context), kModeProcessor);
    leaf->compileKernel(host, &context, PixelFormat{});
    EXPECT_EQ(leaf->processingMode(&context), kModeKernel);
    // From here the invert has a program, so only the limits and overrides in the table below
    // decide its mode.
    node->compileKernel(host, &context, PixelFormat{});

    // A limit of 0 or a negative answer means no limit. Limits are compared with the requested
    // width and height and are inclusive: 11 by 5 against an output limit of 10 gives the
    // processor, 10 by 10 gives the kernel. Either side counts, so an input of 4 by 9 against 8
    // falls back though its width fits. An override is returned as the mode unless a limit forbids
    // the device, and 0 gives the processor.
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
    // Every case sets both query answers, both areas and the override, so no value carries over
    // from the case before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setQuery(OV::Image::kQueryMaxOutputExtent, c.outputLimit);
        device.setQuery(OV::Image::kQueryMaxInputExtent, c.inputLimit);
        // The node's requested area is checked against the output limit and the leaf's against the
        // input limit.
        node->requestedArea = c.requested;
        leaf->requestedArea = c.inputRequested;
        // -1 means no override; "no limits" shows the plain answer is kernel mode.
        node->modeOverride = c.override;
        EXPECT_EQ(node->processingMode(&context), c.expected);
    }
}

TEST_F(Render, NullContextAndHostAreRefused) {
    auto target = bitmap(2, 2);
    Layer out(&host, target.get());
    Clear clear;
    // The layer is adopted without ownership (false), so out stays owned by this scope.
    Ref ref;
    ref.adoptLayer(&out, false);
    bool exclusive = false;
    // Each of a null context, a context without a table and a null device host is refused with
    // invalid_argument.
    EXPECT_THROW(clear.renderGPU(host, nullptr, &gpuHost, out, ref, exclusive), std::invalid_argument);
    GpuContext noTable;
    EXPECT_THROW(clear.renderGPU(host, &noTable, &gpuHost, out, ref, exclusive), std::invalid_argument);
    EXPECT_THROW(clear.renderGPU(host, &context, nullptr, out, ref, exclusive), std::invalid_argument);
    // A table without the entries a step needs fails that step by name.
    GpuDeviceTable queryOnly;
    queryOnly.query = device.table()->query;
    GpuContext partial;
    device.fillContext(partial);
    partial.table = &queryOnly;
    // The clear is given an area so that it needs a buffer; the render then fails at the first
    // step whose entry is missing, and names it.
    clear.requestedArea = Rect{0, 0, 2, 2};
    try {
        clear.renderGPU(host, &partial, &gpuHost, out, ref, exclusive);
        ADD_FAILURE() << "a table without entry 11 should be refused";
    } catch (const OV::Exception& e) {
        EXPECT_STREQ(e.what(), "renderGPU: the device has no entry to create buffers");
    }
    // The kernel launcher also refuses null arguments with invalid_argument rather than calling
    // through them.
    EXPECT_THROW(OV::Image::deviceRunKernel(nullptr, nullptr, nullptr, nullptr, Rect{0, 0, 1, 1}, nullptr, nullptr, 0,
                                            nullptr),
                 std::invalid_argument);
}

// ---- same pixels as the processor ----

// The images a chain reads: two different full-frame pictures, a smaller one
// at an offset, one outside the frame, a smaller one at the frame's corner,
// and (8-bit only) textures holding the two full-frame pictures and the
// corner's.
struct Sources {
    // All eight pointers start null; ChainsMatchTheProcessor fills every one, and chains read the
    // texture ones only in their device build at 8-bit depth.
    Layer* a = nullptr;
    Layer* b = nullptr;
    Layer* offset = nullptr;
    Layer* outside = nullptr;
    Layer* corner = nullptr;
    Layer* textureA = nullptr;
    Layer* textureB = nullptr;
    Layer* textureCorner = nullptr;
};

// One graph to render twice and compare, with optional counts of device calls to expect from the
// device render.
struct Chain {
    std::string what;
    // device: the modes given per test node (the graph of the processor
    // render, built with false, keeps the default mode).
    std::function<Node*(Graph&, const Sources&, bool device)> build;
    bool textures = false;  // 8-bit only: the device knows 8-bit textures
    // A count of entry 25 calls (kernel launches) expected from the device render; -1 skips the
    // check.
    int kernelRuns = -1;    // entry 25; -1: not counted
    // A count of entry 20 calls (device clears) expected; -1 skips the check as above.
    int clears = -1;        // entry 20
    bool buffersOnly = false;  // query 1000 answers 1 for the device render
    // The device render's root is handed a device image holding the output's
    // pixels, one a kernel cannot write (kind 4) on a device that cannot
    // convert it (query 1025 answers 0).
    bool handedImage = false;
};

// Nineteen hand-written chains, then 27 generated ones that try every mix of modes 1 to 3 in a
// four-node chain, 46 in all.
std::vector<Chain> chainsToCompare() {
    std::vector<Chain> chains = {
        {.what = "kernel, sync, custom",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The chain's name gives modes 1, 2 and 3 as kernel, sync and custom; only two kernel
             // launches are expected for its three nodes.
             Node* a = g.add<InvertNode>(g.add<Leaf>(s.a), d ? 1 : -1);
             Node* b = g.add<InvertNode>(a, d ? 2 : -1);
             return g.add<InvertNode>(b, d ? 3 : -1);
         },
         .kernelRuns = 2, .clears = 0},
        {.what = "clear on the device, added to the source",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The invert reads a clear made on the device; the add then combines it with the
             // leaf, its last argument being the bias (-7) the kernel receives.
             Node* a = g.add<InvertNode>(g.add<Clear>(), d ? 1 : -1);
             return g.add<AddNode>(a, g.add<Leaf>(s.a), d ? 1 : -1, -7);
         },
         .kernelRuns = 2, .clears = 1},
        {.what = "blend on the processor over device results",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The leaf feeds both the invert and the add, so the device render uses the same
             // source for two kernels.
             Node* leaf = g.add<Leaf>(s.a);
             Node* a = g.add<InvertNode>(leaf, d ? 1 : -1);
             Node* b = g.add<AddNode>(leaf, a, d ? 1 : -1, 3);
             // The blend has no mode argument and so runs on the processor, reading device results
             // from both of its inputs at opacity 0.5.
             return g.add<Blend>(b, a, 0, 0.5f);
         },
         .kernelRuns = 2, .clears = 0},
        {.what = "blur on the processor between device kernels",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             Node* a = g.add<InvertNode>(g.add<Leaf>(s.a), d ? 1 : -1);
             // The blur keeps its default mode, so only the two inverts around it are device
             // nodes, yet kernelRuns counts only one launch.
             auto* blur = g.add<Blur>(a, OV::Image::BlurRadius{1.5f, 1.0f, 0.0f}, 0, 0);
             return g.add<InvertNode>(blur, d ? 2 : -1);
         },
         .kernelRuns = 1, .clears = 0},
        {.what = "a shared node",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // a feeds both b and the add, but kernelRuns is 3 for a, b and the add, so a shared
             // node is launched once, not once per reader.
             Node* a = g.add<InvertNode>(g.add<Leaf>(s.a), d ? 1 : -1);
             Node* b = g.add<InvertNode>(a, d ? 1 : -1);
             return g.add<AddNode>(a, b, d ? 1 : -1, 0);
         },
         .kernelRuns = 3, .clears = 0},
        {.what = "the leaf alone",
         .build = [](Graph& g, const Sources& s, bool) -> Node* { return g.add<Leaf>(s.a); },
         .kernelRuns = 0, .clears = 0},
        {.what = "a processor blend below the root downloads two different device images",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // Two device inverts over different sources, both downloaded for the processor blend,
             // then one more kernel above it: three launches.
             Node* a = g.add<InvertNode>(g.add<Leaf>(s.a), d ? 1 : -1);
             Node* b = g.add<InvertNode>(g.add<Leaf>(s.b), d ? 1 : -1);
             return g.add<InvertNode>(g.add<Blend>(a, b, 0, 1.0f), d ? 1 : -1);
         },
         .kernelRuns = 3, .clears = 0},
        {.what = "a processor blend of two texture leaves",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The processor render reads bitmaps a and b while the device render reads textures 7
             // and 8, which hold the same bytes.
             return g.add<Blend>(g.add<Leaf>(d ? s.textureA : s.a), g.add<Leaf>(d ? s.textureB : s.b), 0, 1.0f);
         },
         .textures = true, .kernelRuns = 0, .clears = 0},
        {.what = "a shared device node feeds a processor blend",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             Node* a = g.add<InvertNode>(g.add<Leaf>(s.a), d ? 1 : -1);
             Node* b = g.add<AddNode>(a, g.add<Leaf>(s.b), d ? 1 : -1, -20);
             return g.add<Blend>(b, a, 0, 0.5f);
         },
         .kernelRuns = 2, .clears = 0},
        {.what = "a kernel node asked for no pixels under a processor blend",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The outside leaf lies beyond the 9 by 7 frame, so the invert over it is asked for
             // nothing and launches no kernel; the one clear is the Clear node's.
             Node* a = g.add<InvertNode>(g.add<Leaf>(s.outside), d ? 1 : -1);
             return g.add<Blend>(g.add<Clear>(), a, 0, 1.0f);
         },
         .kernelRuns = 0, .clears = 1},
        {.what = "an offset leaf into a larger output",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The offset leaf covers only {2,1,7,5} of the 9 by 7 output, so the rest of the
             // output must stay as filled.
             return g.add<InvertNode>(g.add<Leaf>(s.offset), d ? 1 : -1);
         },
         .kernelRuns = 1, .clears = 0},
        // An input asked for no pixels has no image: a kernel reads it as
        // transparent, from a cleared device buffer, as the processor does.
        {.what = "a kernel node over a kernel node asked for no pixels",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             Node* empty = g.add<InvertNode>(g.add<Leaf>(s.outside), d ? 1 : -1);
             // Clipping asks the inner invert for an empty area; the one launch is the outer
             // invert, and the one clear is the transparent buffer it reads.
             return g.add<Clipping<InvertNode>>(empty, d ? 1 : -1);
         },
         .kernelRuns = 1, .clears = 1},
        {.what = "a kernel node over a processor node asked for no pixels, buffers only",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The inner node takes mode 2 here, and the device answers buffers-only for this
             // chain.
             Node* empty = g.add<InvertNode>(g.add<Leaf>(s.outside), d ? 2 : -1);
             return g.add<Clipping<InvertNode>>(empty, d ? 1 : -1);
         },
         .kernelRuns = 1, .clears = 1, .buffersOnly = true},
        {.what = "a kernel add below the root, its second input asked for no pixels",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             Node* empty = g.add<InvertNode>(g.add<Leaf>(s.outside), d ? 1 : -1);
             // The add's first input gets its full area while its second gets none; the two
             // launches are the add and the invert above it, and the clear fills the missing
             // input.
             Node* sum = g.add<Clipping<AddNode>>(g.add<Leaf>(s.a), empty, d ? 1 : -1, 5);
             return g.add<InvertNode>(sum, d ? 1 : -1);
         },
         .kernelRuns = 2, .clears = 1},
        {.what = "a kernel add at the root, its first input asked for no pixels",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             Node* empty = g.add<InvertNode>(g.add<Leaf>(s.outside), d ? 1 : -1);
             // Here the empty input is the first, and the add is the root, so only the add itself
             // launches.
             return g.add<Clipping<AddNode>>(empty, g.add<Leaf>(s.b), d ? 1 : -1, -3);
         },
         .kernelRuns = 1, .clears = 1},
        // A leaf writes only where it has pixels; the rest of the output stays.
        {.what = "a texture leaf smaller than the output",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // The 4 by 5 corner is smaller than the 9 by 7 output: outside it the output keeps
             // the pattern it was filled with.
             return g.add<Leaf>(d ? s.textureCorner : s.corner);
         },
         .textures = true, .kernelRuns = 0, .clears = 0},
        {.what = "a texture leaf smaller than the device image it is handed",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             // As before, but the device render's root writes into a device image it is handed, of
             // a kind the kernel cannot write.
             return g.add<Leaf>(d ? s.textureCorner : s.corner);
         },
         .textures = true, .kernelRuns = 0, .clears = 0, .handedImage = true},
        {.what = "a bitmap leaf smaller than the device image it is handed",
         .build = [](Graph& g, const Sources& s, bool) -> Node* { return g.add<Leaf>(s.corner); },
         .kernelRuns = 0, .clears = 0, .handedImage = true},
        {.what = "a kernel over a texture leaf into the device image it is handed",
         .build = [](Graph& g, const Sources& s, bool d) -> Node* {
             return g.add<InvertNode>(g.add<Leaf>(d ? s.textureCorner : s.corner), d ? 1 : -1);
         },
         .textures = true, .kernelRuns = 1, .clears = 0, .handedImage = true},
    };
    // Modes 1 to 3 at every depth: invert(r) <- invert(m) <- add <- {invert(l) <- a, offset}.
    for (int l = 1; l <= 3; ++l)
        for (int m = 1; m <= 3; ++m)
            for (int r = 1; r <= 3; ++r) {
                // The add alternates between modes 1 and 2 with the parity of l+m+r: l=1, m=1, r=1
                // gives 3, odd, so mode 2; l=1, m=2, r=3 gives 6, even, so mode 1.
                const int add = 1 + (l + m + r) % 2;
                // The name lists the modes from the bottom node up, so the add's mode sits second.
                chains.push_back(Chain{
                    .what = "modes " + std::to_string(l) + "," + std::to_string(add) + "," + std::to_string(m) +
                            "," + std::to_string(r),
                    .build = [=](Graph& g, const Sources& s, bool d) -> Node* {
                        // These chains set no kernelRuns or clears, so only the pixels are
                        // checked.
                        Node* low = g.add<InvertNode>(g.add<Leaf>(s.a), d ? l : -1);
                        Node* sum = g.add<AddNode>(low, g.add<Leaf>(s.offset), d ? add : -1, 9);
                        Node* mid = g.add<InvertNode>(sum, d ? m : -1);
                        return g.add<InvertNode>(mid, d ? r : -1);
                    }});
            }
    return chains;
}

// Each chain is built twice over the same sources: rendered by renderGraph,
// then through renderGPU; in 8-bit and float, in frames of either origin, with
// the images' rows running down or up in memory.
TEST_F(Render, ChainsMatchTheProcessor) {
    // Every chain runs under 16 settings: two origins, two depths, two row directions in memory
    // and two device row orders.
    const std::vector<Chain> chains = chainsToCompare();
    for (std::uint32_t origin : {kFxImageOriginTopLeft, kFxImageOriginBottomLeft})
        for (std::uint64_t depth : {8u, 32u})
            for (bool bottomUp : {false, true})
                // This loop exercises only the reference device: the library
                // never learns which way up a device stores its rows, so the
                // loop checks that the device's own views line up either way.
                for (bool deviceRowsAsFrame : {true, false}) {
                    // The sample depths are 8 and 32 bits, so the float case has four times the
                    // bytes per sample.
                    const bool bottomLeft = origin == kFxImageOriginBottomLeft;
                    SCOPED_TRACE(std::string(bottomLeft ? "bottom-left" : "top-left") + " frame, " +
                                 std::to_string(depth) + "-bit samples, rows " +
                                 (bottomUp ? "upwards" : "downwards") + " in memory, device rows " +
                                 (deviceRowsAsFrame ? "as the frame's" : "upside down"));
                    // The device learns the frame's direction from the flag of
                    // every transfer: a bottom-left host image has row 0 at the bottom.
                    const std::int32_t frame = bottomLeft ? OV::Image::kFlagBottomRowFirst : 0;
                    // The frame flag set here is what every transfer carries to the device.
                    device.setFrameFlags(frame);
                    // With deviceRowsAsFrame false the XOR toggles the bottom-row-first flag, so
                    // the device keeps its rows the other way up from the frame.
                    device.setNativeFlags(deviceRowsAsFrame ? frame : frame ^ OV::Image::kFlagBottomRowFirst);
                    // Every full-frame bitmap and every output is 9 by 7 with the current depth,
                    // origin and row direction.
                    const auto frameBitmap = [&] { return bitmap(9, 7, {}, bottomUp, depth, origin); };
                    auto bitsA = frameBitmap();
                    auto bitsB = frameBitmap();
                    Layer a(&host, bitsA.get()), b(&host, bitsB.get()), offset(&host), outside(&host);
                    // The offset image is 5 by 4 at {2,1}; the outside one sits beyond the frame
                    // at {20,20}.
                    offset.allocateBitmap(Rect{2, 1, 7, 5}, depth);
                    outside.allocateBitmap(Rect{20, 20, 25, 24}, depth);
                    // Each source gets a different pattern seed, so a pixel taken from the wrong
                    // source or row would differ.
                    fillPattern(a, 1);
                    fillPattern(b, 2);
                    fillPattern(offset, 3);
                    fillPattern(outside, 4);
                    auto bitsCorner = bitmap(4, 5, {}, bottomUp, depth, origin);
                    Layer corner(&host, bitsCorner.get());
                    fillPattern(corner, 5);
                    // Ids 7, 8 and 9 match the setTexture calls below, which give each texture the
                    // pixels of its bitmap twin.
                    FxRef<TestTexture> texA = FxRef<TestTexture>::adopt(new TestTexture(9, 7, 7));
                    FxRef<TestTexture> texB = FxRef<TestTexture>::adopt(new TestTexture(9, 7, 8));
                    FxRef<TestTexture> texCorner = FxRef<TestTexture>::adopt(new TestTexture(4, 5, 9));
                    Layer textureA(&host, texA.get()), textureB(&host, texB.get()),
                        textureCorner(&host, texCorner.get());
                    // Only at 8-bit depth does the device hold texture pixels; texture chains are
                    // skipped at 32-bit.
                    if (depth == 8) {
                        device.setTexture(7, a.bounds, bytesOf(a));
                        device.setTexture(8, b.bounds, bytesOf(b));
                        device.setTexture(9, corner.bounds, bytesOf(corner));
                    }
                    const Sources sources{&a, &b, &offset, &outside, &corner, &textureA, &textureB, &textureCorner};
                    for (const Chain& chain : chains) {
                        if (chain.textures && depth != 8) continue;
                        SCOPED_TRACE(chain.what);
                        std::vector<std::uint8_t> expected;
                        {
                            // The reference: the chain built with default modes and run on the
                            // processor by runGraph.
                            Graph g;
                            Node* root = chain.build(g, sources, false);
                            auto target = frameBitmap();
                            Layer out(&host, target.get());
                            fillPattern(out, 6);  // what a root leaves alone stays
                            OV::Image::runGraph<Host>(root, host, out);
                            expected = bytesOf(out);
                        }
                        // Dropping the cached programs makes each device render compile its own
                        // programs, as the first device render would.
                        context.programs.clear();
                        Graph g;
                        Node* root = chain.build(g, sources, true);
                        // Every node in the graph is prepared before the device render; the
                        // processor render above skips this.
                        for (OV::Image::GraphWalker<Node> walk(root); walk; walk.advance()) walk.current()->prepare(host);
                        auto target = frameBitmap();
                        Layer out(&host, target.get());
                        // The same fill as the reference output, so areas that the root leaves
                        // alone compare equal.
                        fillPattern(out, 6);
                        device.clearCalls();
                        // Set per chain, so a buffers-only answer from one chain does not carry
                        // into the next.
                        device.setQuery(OV::Image::kQueryBuffersOnly, chain.buffersOnly ? 1 : 0);
                        try {
                            if (chain.handedImage)
                                renderOnDeviceInto(root, out, OV::Image::kObjectNeedsConversion);
                            else
                                renderOnDevice(root, out);
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << e.what();
                            continue;
                        }
                        EXPECT_EQ(bytesOf(out), expected);
                        // The entry numbers of every device call the render made, counted for
                        // launches (25) and clears (20).
                        const std::vector<int> e = device.entries();
                        if (chain.kernelRuns >= 0) {
                            EXPECT_EQ(std::count(e.begin(), e.end(), 25), chain.kernelRuns);
                        }
                        if (chain.clears >= 0) {
                            EXPECT_EQ(std::count(e.begin(), e.end(), 20), chain.clears);
                        }
                    }
                }
    // The frame and native flags and the buffers-only answer go back to 0 after the loops.
    device.setFrameFlags(0);
    device.setNativeFlags(0);
    device.setQuery(OV::Image::kQueryBuffersOnly, 0);
}

// A bitmap leaf handed a device object fills it with its pixels, as it fills
// an output with pixels of its own.
TEST_F(Render, ABitmapLeafFillsTheDeviceObjectItIsHanded) {
    auto bits = bitmap(4, 3, pattern);
    Layer in(&host, bits.get());
    Leaf leaf(&in);
    leaf.compileKernel(host, &context, PixelFormat{});
    // A compiled bitmap leaf is in kernel mode, so renderGPU takes the device path.
    ASSERT_EQ(leaf.processingMode(&context), kModeKernel);
    const Rect r{0, 0, 4, 3};
    // The format the device uses for this layer, given to the buffer so its pixels line up with
    // the layer's.
    const PixelFormat f = OV::Image::deviceFormatOf(context, in);
    Ref out;
    // A buffer made straight from the device table, owned by out; the last argument 2 is what the
    // call log shows as f2.
    out.adoptGpu(new GpuImage{&context, device.table()->createBuffer(&device, device.queue(), &r, &f, 2), r, f}, true);
    // Request the whole 4 by 3 so the leaf writes every pixel of the buffer.
    OV::Image::requestArea(static_cast<Node*>(&leaf), r);
    // The progress entry is set before the render, here 0 of 1, as the output-image test below
    // does too.
    host.progress[1]._n = 0;
    host.progress[1]._d = 1;
    bool exclusive = false;
    leaf.renderGPU(host, &context, &gpuHost, in, out, exclusive);
    // A view of the device object's memory, compared four bytes per pixel with the host layer.
    const RefHost::DeviceImageView v = device.view(out.gpuImage->deviceObject);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(v.at(x, y), pixelAddress(in, x, y), 4), 0) << x << "," << y;
}

// ---- the device calls of each node's steps ----

TEST_F(Render, CallSequences) {
    auto input = bitmap(4, 3, pattern);
    Layer in(&host, input.get());
    const struct {
        const char* what;
        std::function<Node*(Graph&)> build;
        Calls calls;
        // Each hook is logged as its kind, an @ and how many device calls came before it.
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
             // Both leaves read the same input; only the inverted branch goes through the device.
             return g.add<Blend>(g.add<Leaf>(&in), g.add<InvertNode>(g.add<Leaf>(&in), 1), 0, 0.5f);
         },
         // The kernel's output is a view of the blend's: downloaded there, never again.
         {"23 invert", "5 1003", "5 1002", "11 0,0,4,3 f2 -> #1", "5 1041", "12 0,0,4,3 rb16 fl0 -> #2",
          "18 #2 c4", "25 invert #1<#2", "5 1041", "19 #1>host 0,0,4,3>0,0,4,3", "22 #1 c1028 0,0", "15 #2",
          "15 #1"},
         {"node@0", "node@0", "node@0", "node@3", "gpu@3", "cpu@5", "gpu@7", "cpu@9", "cpu@12"}},
        {"a split blur on the processor",
         [&](Graph& g) -> Node* {
             // Prepared here so that the blur splits into two processor passes before the render.
             auto* b = g.add<Blur>(g.add<Leaf>(&in), OV::Image::BlurRadius{1, 1, 0}, 0, 0);
             b->prepare(host);
             return b;
         },
         {"5 1011", "5 1011"},  // each pass asks how the device filters 8-bit samples
         {"node@0", "node@1", "node@2", "cpu@2", "cpu@2"}},
        {"a buffers-only device: the clear's buffer becomes the kernel's output",
         [&](Graph& g) -> Node* {
             // Set inside build because build runs just before the render; here the clear's buffer
             // is reused as the kernel's output, so the kernel reads and writes #1.
             device.setQuery(OV::Image::kQueryBuffersOnly, 1);
             return g.add<InvertNode>(g.add<Clear>(), 1);
         },
         {"23 invert", "5 1003", "5 1002", "11 0,0,4,3 f2 -> #1", "20 #1 0,0,4,3", "5 1000", "25 invert #1<#1",
          "5 1041", "19 #1>host 0,0,4,3>0,0,4,3", "22 #1 c1028 0,0", "15 #1"},
         {"node@0", "node@3", "gpu@3", "gpu@4", "gpu@6", "cpu@8"}},
        {"a node preferring device images feeds a kernel",
         [&](Graph& g) -> Node* {
             // Puts back the buffers-only answer from the previous case and makes node images of
             // the kind needing conversion.
             device.setQuery(OV::Image::kQueryBuffersOnly, 0);
             device.setNodeImageKind(OV::Image::kObjectNeedsConversion);
             // The inner invert prefers device images, so it gets an image (entry 13) rather than
             // a buffer, written by command 4 after its kernel.
             auto* a = g.add<ImageInvertNode>(g.add<Clear>(), 1);
             return g.add<InvertNode>(a, 1);
         },
         {"23 invert", "5 1003", "5 1002", "5 1003", "5 1002", "11 0,0,4,3 f2 -> #1", "20 #1 0,0,4,3",
          "5 1000",                                   // the clear's buffer is not adopted
          "5 1000", "13 0,0,4,3 k2 f0 -> #2",          // an image for a node that prefers them
          "25 invert #2<#1", "5 1000", "18 #2 c4",     // written: command 4
          "15 #1",                                     // its input's buffer
          "5 1000",                                    // the image is not adopted either
          "11 0,0,4,3 f2 -> #3", "25 invert #3<#2", "5 1041", "19 #3>host 0,0,4,3>0,0,4,3",
          "22 #3 c1028 0,0", "15 #2", "15 #3"},
         {"node@0", "node@3", "node@5", "gpu@5", "gpu@6", "gpu@8", "gpu@10", "gpu@15", "gpu@16", "cpu@18"}},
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
        // Programs, the call log and the hooks are reset per case, so each log starts with the
        // case's own program build.
        context.programs.clear();
        device.clearCalls();
        gpuHost.stamped.clear();
        {
            // The graph and the output leave scope before the comparisons, so the log covers
            // everything up to their destruction.
            Graph g;
            Node* root = c.build(g);
            auto target = bitmap(4, 3);
            Layer out(&host, target.get());
            renderOnDevice(root, out);
        }
        EXPECT_EQ(device.calls(), c.calls);
        EXPECT_EQ(gpuHost.stamped, c.hooks);
    }
    // Puts back the buffers-only answer and the node image kind that later tests expect.
    device.setQuery(OV::Image::kQueryBuffersOnly, 0);
    device.setNodeImageKind(OV::Image::kObjectNodeImage);
}

// An output that came with an image the kernel cannot write: converted by
// command 5 when the device can, else written through a buffer that starts
// as the output's pixels and is copied back.
TEST_F(Render, OutputImagesAreConvertedOrWrittenThroughABuffer) {
    auto input = bitmap(4, 3, pattern);
    Layer in(&host, input.get());
    // Node images made from here on are of a kind the kernel cannot write.
    device.setNodeImageKind(OV::Image::kObjectNeedsConversion);
    const struct {
        int canConvert;  // query 1025
        int failing;     // an entry refused from the render's start, or 0
        Calls calls;
        const char* error;
    } cases[] = {
        {1, 0, {"5 1000", "5 1025", "18 #1 c5", "25 invert #1<#2"}, ""},
        {0, 0,
         {"5 1000", "5 1025", "11 0,0,4,3 f2 -> #3", "19 #1>#3 0,0,4,3>0,0,4,3", "25 invert #3<#2",
          "19 #3>#1 0,0,4,3>0,0,4,3", "15 #3"},
         ""},
        // A refused copy into the buffer fails the render; the buffer goes.
        {0, 19, {"5 1000", "5 1025", "11 0,0,4,3 f2 -> #3", "19 #1>#3 0,0,4,3>0,0,4,3", "15 #3"},
         "renderGPU: the device copy failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.canConvert) + ", entry " + std::to_string(c.failing) + " refused");
        // 1 lets the device convert the image with command 5; 0 forces the buffer route.
        device.setQuery(OV::Image::kQueryCanConvertImage, c.canConvert);
        context.programs.clear();
        device.clearCalls();
        Graph g;
        auto* a = g.add<InvertNode>(g.add<Leaf>(&in), 1);
        OV::Image::requestArea(static_cast<Node*>(a), Rect{0, 0, 4, 3});
        host.progress[1]._d = 1;
        host.progress[1]._n = 0;
        const Rect r{0, 0, 4, 3};
        // Four samples per pixel with order code 27, the order KernelSwizzle expects of swizzled
        // device objects.
        const PixelFormat f{4, 1.0f, 0, 27, 0, 0};
        Ref out;
        // The output image starts with no object; one is then made as a node image, which the
        // setting above turns into the kind needing conversion.
        out.adoptGpu(new GpuImage{&context, nullptr, r, f}, true);
        out.gpuImage->deviceObject =
            device.table()->createImage(&device, device.queue(), &r, &f, nullptr, OV::Image::kObjectNodeImage, 0);
        ASSERT_EQ(OV::Image::objectKind(out.gpuImage->deviceObject), OV::Image::kObjectNeedsConversion);
        // The upload of the leaf and the program come first; the steps that follow are the case's.
        a->compileKernel(host, &context, f);
        bool exclusive = false;
        // When set, the entry fails from its first call, before compileKernel has run.
        if (c.failing) device.failEntry(c.failing);
        std::string error;
        try {
            a->renderGPU(host, &context, &gpuHost, in, out, exclusive);
        } catch (const OV::Exception& e) {
            error = e.what();
        }
        device.clearFailures();
        EXPECT_EQ(error, c.error);
        Calls tail;
        const Calls& all = device.calls();
        // The tail is rebuilt at each match, so it starts after the last command 4 of the leaf's
        // upload of #2.
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == "18 #2 c4") tail.assign(all.begin() + std::ptrdiff_t(i) + 1, all.end());
        // What follows the upload, up to the release of the uploaded input.
        while (!tail.empty() && tail.back().rfind("15 #2", 0) == 0) tail.pop_back();
        EXPECT_EQ(tail, c.calls);
    }
    device.setNodeImageKind(OV::Image::kObjectNodeImage);
}

// ---- failures ----

TEST_F(Render, FailingEntriesFailCleanly) {
    // 5 by 4 input; texture 7 below holds its bytes, so the texture leaf sees the same pixels.
    auto input = bitmap(5, 4, pattern);
    Layer in(&host, input.get());
    FxRef<TestTexture> texture = FxRef<TestTexture>::adopt(new TestTexture(5, 4));
    Layer tex(&host, texture.get());
    device.setTexture(7, Rect{0, 0, 5, 4}, bytesOf(in));
    // This local Chain hides the Chain struct above inside this test only.
    enum Chain { kernels, synchronised, interop };
    const struct {
        Chain chain;
        int entry;
        int nth;
        bool throughHost;
        const char* text;
    } cases[] = {
        {kernels, 23, 1, true, "device entry 23 failed"},
        {kernels, 25, 1, false, "deviceRunKernel: the device could not run the kernel"},
        {kernels, 25, 1, true, "device entry 25 failed"},
        {kernels, 11, 1, false, "renderGPU: the device made no image"},
        {kernels, 12, 1, false, "uploadLayer: the device made no image"},
        {kernels, 18, 1, false, "uploadLayer: the device refused the command"},
        {kernels, 19, 1, false, "downloadLayer: the device copy failed"},
        {kernels, 22, 1, false, "downloadLayer: the device refused the command"},
        {kernels, 20, 1, false, "clear: the device could not clear the image"},
        {synchronised, 3, 1, false, "renderGPU: the device could not synchronise"},
        {synchronised, 3, 1, true, "device entry 3 failed"},
        // A texture leaf imported through the interop table: its two interop
        // images, copy, export and command, then the device image and buffer.
        {interop, 13, 1, false, "wrapTextureLayer: the device made no image"},
        {interop, 13, 2, false, "wrapTextureLayer: the device made no image"},
        {interop, 19, 1, false, "wrapTextureLayer: the interop copy failed"},
        {interop, 21, 1, false, "wrapTextureLayer: the interop export failed"},
        {interop, 22, 1, true, "device entry 22 failed"},
        {interop, 13, 3, false, "wrapTextureLayer: the device made no image"},
        {interop, 11, 1, false, "wrapTextureLayer: the device made no image"},
        {interop, 19, 2, false, "wrapTextureLayer: the device copy failed"},
    };
    // Answering 0 sends the texture leaf through the interop table, the path whose failures the
    // interop cases test.
    device.setQuery(OV::Image::kQueryWrapsTextures, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " #" + std::to_string(c.nth));
        context.programs.clear();
        device.clearCalls();
        // The nth call of the entry fails; with the device host passed, the failure is reported
        // through it and the text becomes "device entry N failed".
        device.failEntry(c.entry, c.nth, c.throughHost ? &gpuHost : nullptr, 4);
        {
            Graph g;
            Node* root = nullptr;
            if (c.chain == kernels) {
                Node* a = g.add<InvertNode>(g.add<Leaf>(&in), 1);
                // The add reads a device clear as its second input, so the clear's entry 20 is on
                // this chain's path.
                root = g.add<AddNode>(a, g.add<Clear>(), 1, 0);
            } else if (c.chain == synchronised) {
                // Two inverts in modes 1 and 2, so the chain reaches the synchronise step (entry
                // 3).
                root = g.add<InvertNode>(g.add<InvertNode>(g.add<Leaf>(&in), 1), 2);
            } else {
                root = g.add<InvertNode>(g.add<Leaf>(&tex), 1);
            }
            auto target = bitmap(5, 4);
            Layer out(&host, target.get());
            try {
                renderOnDevice(root, out);
                ADD_FAILURE() << "the render should have failed";
            } catch (const OV::Exception& e) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
        // The first failures of the texture leaf are the interop table's.
        if (c.chain == interop && c.nth == 1 && c.entry != 11) {
            const std::vector<int> e = device.entries();
            EXPECT_EQ(std::count(e.begin(), e.end(), -c.entry), 1);
        }
        device.clearFailures();
        context.programs.clear();
        // Whatever step failed, no device object or program may outlive the render, and the host
        // keeps no error text.
        EXPECT_EQ(device.liveObjects(), 0u);
        EXPECT_EQ(device.livePrograms(), 0u);
        EXPECT_EQ(gpuHost.errorText, nullptr);
    }
    // Puts back the default answer that lets the device wrap textures directly.
    device.setQuery(OV::Image::kQueryWrapsTextures, 1);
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
        // The processor reference, with the invert in its default mode.
        OV::Image::runGraph<Host>(a, host, out);
        expected = bytesOf(out);
    }
    // The program build answers null, so the node cannot take the kernel path.
    device.failEntry(23);  // answers null
    Graph g;
    auto* a = g.add<InvertNode>(g.add<Leaf>(&in), 1);
    auto target = bitmap(5, 4);
    Layer out(&host, target.get());
    renderOnDevice(a, out);
    EXPECT_EQ(bytesOf(out), expected);
    // The invert ran once on the processor and no kernel was launched, yet the pixels match the
    // reference.
    EXPECT_EQ(a->processed, 1);
    const std::vector<int> e = device.entries();
    EXPECT_EQ(std::count(e.begin(), e.end(), 25), 0);
}

// ---- transfers ----

TEST_F(Render, UploadAndDownloadKeepTheRowDirection) {
    // All four mixes of row direction in the source and the target.
    for (bool sourceUp : {false, true})
        for (bool targetUp : {false, true}) {
            SCOPED_TRACE(std::string(sourceUp ? "source upwards" : "source downwards") +
                         (targetUp ? ", target upwards" : ", target downwards"));
            // A 1 by 1 layer passed as the template layer to the transfer calls.
            auto templ = bitmap(1, 1);
            Layer like(&host, templ.get());
            auto source = bitmap(5, 3, pattern, sourceUp);
            Layer src(&host, source.get());
            Leaf leaf(&src);
            InvertNode node(&leaf, -1);
            Ref ref;
            ref.adoptLayer(&src, false);
            device.clearCalls();
            // The upload is not forced: ref has a layer and no device object yet, so a device
            // image is made from it.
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
            // into now pairs the target layer with the uploaded device image.
            into.assignGpu(ref);
            OV::Image::downloadLayer<Host>(node, host, &context, &gpuHost, &like, into, false);
            // The layer already has pixels, so an unforced download leaves it as it was: all zero.
            EXPECT_EQ(bytesOf(dst), std::vector<std::uint8_t>(bytesOf(dst).size(), 0));  // has pixels: not forced
            OV::Image::downloadLayer<Host>(node, host, &context, &gpuHost, &like, into, true);
            EXPECT_EQ(bytesOf(dst), bytesOf(src));
            // An upload to an image that has its object is a copy, and only when forced.
            device.clearCalls();
            // The image already has its device object, so an unforced upload makes no calls at
            // all; forced, it queries 1041 and copies from the host.
            OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &like, ref, false);
            EXPECT_TRUE(device.calls().empty());
            OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &like, ref, true);
            EXPECT_EQ(device.calls(), (Calls{"5 1041", "19 host>#1 0,0,5,3>0,0,5,3"}));
        }
}
TEST_F(Render, HostMemoryInPlaceOrdersTheCpuHookAndKeepsTheUpload) {
    auto source = bitmap(3, 2, pattern);
    Layer src(&host, source.get());
    Leaf leaf(&src);
    const struct {
        int answer;
        Calls hooks;
    } cases[] = {
        {0, {"cpu@1"}},  // before the transfer: after the query only
        {1, {"cpu@3"}},  // after it: 12 and 18 came first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        device.setQuery(OV::Image::kQueryHostMemoryInPlace, c.answer);
        device.clearCalls();
        gpuHost.stamped.clear();
        InvertNode node(&leaf, -1);
        Ref ref;
        // ref owns a fresh layer that borrows src's pixels, so releasing ref would free that layer
        // unless something else holds it.
        ref.adoptLayer(new Layer(&host), true);
        borrowLayerArea(*ref.layer, src, src.bounds);
        OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &src, ref, false);
        EXPECT_EQ(gpuHost.stamped, c.hooks);
        EXPECT_EQ(device.entries(), (std::vector<int>{5, 12, 18}));
        // The device may go on reading the memory: the node keeps the layer alive.
        EXPECT_EQ(node.uploadRef.layer, c.answer == 1 ? ref.layer : nullptr);
        Ref down;  // the device image, for the download below
        down.assignGpu(ref);
        Layer* kept = ref.layer;
        // After ref lets go, the node's uploadRef is the one holder left, so its count is 1.
        ref.release();
        if (c.answer == 1) {
            ASSERT_EQ(node.uploadRef.layer, kept);
            EXPECT_EQ(node.uploadRef.layerCount->load(), 1);
        }
        // Downloads order the hook the same way.
        ASSERT_TRUE(down.gpuImage && down.gpuImage->deviceObject);
        device.clearCalls();
        gpuHost.stamped.clear();
        // down has a device image but no layer, so the download makes one; the hook moves the same
        // way as for uploads.
        OV::Image::downloadLayer<Host>(node, host, &context, &gpuHost, &src, down, false);
        EXPECT_EQ(gpuHost.stamped, (Calls{c.answer == 1 ? "cpu@3" : "cpu@1"}));  // 5, then 19 and 22
        EXPECT_EQ(device.entries(), (std::vector<int>{5, 19, 22}));
        EXPECT_EQ(bytesOf(*down.layer), bytesOf(src));
    }
    // The same in a whole render: the node's upload stays until the node goes.
    device.setQuery(OV::Image::kQueryHostMemoryInPlace, 1);
    Graph g;
    auto* a = g.add<InvertNode>(g.add<Leaf>(&src), 1);
    auto target = bitmap(3, 2);
    Layer out(&host, target.get());
    renderOnDevice(a, out);
    // After a whole render the node still holds its upload, since the device may keep reading that
    // memory.
    EXPECT_NE(a->uploadRef.layer, nullptr);
}

TEST_F(Render, DownloadMakesAndAllocatesTheMissingLayer) {
    auto templ = bitmap(1, 1);
    Layer like(&host, templ.get());
    Clear clear;
    Ref ref;
    const PixelFormat f{4, 1.0f, 0, 27, 0, 0};
    // Bounds away from the origin, 4 by 2, so the made layer must take these bounds rather than
    // start at 0,0.
    const Rect r{2, 3, 6, 5};
    ref.adoptGpu(new GpuImage{&context, nullptr, r, f}, true);
    ref.gpuImage->deviceObject = device.table()->createBuffer(&device, device.queue(), &r, &f, 2);
    // Every byte different, so rows or pixels out of place would show.
    const RefHost::DeviceImageView v = device.view(ref.gpuImage->deviceObject);
    std::vector<std::uint8_t> expected;
    for (std::int32_t y = r.y0; y < r.y1; ++y)
        for (std::int32_t x = r.x0; x < r.x1; ++x)
            for (std::uint64_t c = 0; c < 4; ++c) {
                v.at(x, y)[c] = pattern(std::uint64_t(x), std::uint64_t(y), c);
                expected.push_back(v.at(x, y)[c]);
            }
    // ref has no layer, so the download makes one with the device image's bounds and fills it.
    OV::Image::downloadLayer<Host>(clear, host, &context, &gpuHost, &like, ref, false);
    ASSERT_NE(ref.layer, nullptr);
    EXPECT_EQ(ref.layer->bounds, r);
    EXPECT_EQ(bytesOf(*ref.layer), expected);
    // Nothing to download without a device object.
    Ref empty;
    device.clearCalls();
    OV::Image::downloadLayer<Host>(clear, host, &context, &gpuHost, &like, empty, true);
    EXPECT_TRUE(device.calls().empty());
    EXPECT_EQ(empty.layer, nullptr);
}

// ---- kernel launches ----

TEST_F(Render, FusedKernelArgumentsGetPositionSuffixes) {
    auto source = bitmap(2, 2);
    Layer src(&host, source.get());
    Graph g;
    auto* leaf = g.add<Leaf>(&src);
    // The add's last argument is its bias, seen as bias=4 in the launch below.
    auto* add = g.add<AddNode>(leaf, leaf, 1, 4);
    // Fused: a balance (third record empty), an HSV correction, another add.
    auto* balance = g.add<OV::Image::BalanceFilter<Host>>(leaf, false, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    auto* hsv = g.add<OV::Image::HSVCCFilter<Host>>(leaf, 0.25f, 0.5f, 2.0f);
    auto* other = g.add<AddNode>(leaf, leaf, 1, -2);
    // Fused nodes add their own arguments to the add's launch, each suffixed with its position in
    // this list: _0 for the balance, _1 for the correction, _2 for the second add.
    add->fusedNodes = {balance, hsv, other};
    add->compileKernel(host, &context, PixelFormat{});
    const Rect r{0, 0, 2, 2};
    const PixelFormat f{4, 1.0f, 0, 27, 0, 0};
    GpuImage out{&context, device.table()->createBuffer(&device, device.queue(), &r, &f, 2), r, f};
    void* in = device.table()->createBuffer(&device, device.queue(), &r, &f, 2);
    // The same buffer serves as both inputs, so the log shows #2 twice.
    void* inputs[2] = {in, in};
    device.clearCalls();
    // The add's own bias stays unsuffixed; the balance gives scale_0 and offset_0, the correction
    // ccH_1 and ccSV_1, the second add bias_2.
    OV::Image::runFusedKernel<Host>(*add, host, &out, inputs);
    EXPECT_EQ(device.calls(), (Calls{"25 add #1<#2,#2 bias=4 scale_0=0.5,0.5,0.5,1 offset_0=0,0,0,0 ccH_1=0.25 "
                                     "ccSV_1=0.5,2 bias_2=-2"}));
    // Without fused nodes the same node launches its own list, which its
    // empty second record ends.
    device.clearCalls();
    add->runKernel(host, &out, inputs);
    EXPECT_EQ(device.calls(), (Calls{"25 add #1<#2,#2 bias=4"}));
    // Objects made straight from the table are released here by hand.
    device.table()->releaseObject(&device, device.queue(), in);
    device.table()->releaseObject(&device, device.queue(), out.deviceObject);
}

TEST_F(Render, BlendKernelTakesOpacityAndBehindSwapsItsInputs) {
    auto source = bitmap(2, 2);
    Layer src(&host, source.get());
    Graph g;
    auto* a = g.add<Leaf>(&src);
    auto* b = g.add<Leaf>(&src);
    // Blend mode 0 at opacity 0.5, and mode 41 at 0.25, both over the same two leaves.
    auto* normal = g.add<Blend>(a, b, 0, 0.5f);
    auto* behind = g.add<Blend>(a, b, 41, 0.25f);
    // The kernel accepts any call, so the launch is only logged.
    device.registerKernel("blend", [](RefHost::KernelCall&) { return true; });
    for (Blend* n : {normal, behind})
        OV::GPGPU::buildProgram(&context, n->program, "k.blend", "blend", "", nullptr, true, false, true);
    const Rect r{0, 0, 2, 2};
    const PixelFormat f{4, 1.0f, 0, 27, 0, 0};
    GpuImage out{&context, device.table()->createBuffer(&device, device.queue(), &r, &f, 2), r, f};
    void* back = device.table()->createBuffer(&device, device.queue(), &r, &f, 2);
    void* top = device.table()->createBuffer(&device, device.queue(), &r, &f, 2);
    void* inputs[2] = {back, top};
    device.clearCalls();
    // Both blends get the same inputs; mode 41 swaps them, so the log shows #3,#2 after #2,#3.
    normal->runKernel(host, &out, inputs);
    behind->runKernel(host, &out, inputs);
    EXPECT_EQ(device.calls(), (Calls{"25 blend #1<#2,#3 opacity=0.5", "25 blend #1<#3,#2 opacity=0.25"}));
    for (void* o : {back, top, out.deviceObject}) device.table()->releaseObject(&device, device.queue(), o);
}

TEST_F(Render, BlurPassesOnTheDevice) {
    auto source = bitmap(6, 4, pattern);
    Layer src(&host, source.get());
    Graph g;
    auto* leaf = g.add<Leaf>(&src);
    // Radius 1 for the horizontal pass and 2 for the vertical one, giving supports 3 and 6 in the
    // launches.
    auto* blur = g.add<Blur>(leaf, OV::Image::BlurRadius{1.0f, 2.0f, 0.0f}, 0, 0);
    // Each pass takes a single input; a launch with any other count fails.
    device.registerKernel("blurH", [](RefHost::KernelCall& c) { return c.inputs.size() == 1; });
    device.registerKernel("blurV", [](RefHost::KernelCall& c) { return c.inputs.size() == 1; });
    // Programs built here so the render compiles nothing and asks no queries for them.
    OV::GPGPU::buildProgram(&context, blur->horizontalProgram, "k.blurH", "blurH", "", nullptr, true, false, true);
    OV::GPGPU::buildProgram(&context, blur->program, "k.blurV", "blurV", "", nullptr, true, false, true);
    device.clearCalls();
    auto target = bitmap(6, 4);
    Layer out(&host, target.get());
    renderOnDevice(blur, out);
    // The unsplit node (a built program: nothing compiled, nothing asked):
    // a buffer between the passes, released after them.
    const Calls& c = device.calls();
    // The full log is 15 calls; the checks pin the buffers and both passes.
    ASSERT_EQ(c.size(), 15u);
    EXPECT_EQ(c[2], "11 0,0,6,4 f2 -> #1");  // the output
    // Row bytes 24 are 6 pixels of 4 bytes.
    EXPECT_EQ(c[4], "12 0,0,6,4 rb24 fl0 -> #2");  // the input
    EXPECT_EQ(c[6], "11 0,0,6,4 f2 -> #3");  // the buffer: the output's columns, the input's rows
    // The horizontal pass writes the intermediate buffer #3 from the input #2, and the vertical
    // pass writes the output #1 from #3.
    EXPECT_EQ(c[7], "25 blurH #3<#2 support=3 ksetup=0.244201,0.22313,0.367879,0.40262");
    EXPECT_EQ(c[8], "25 blurV #1<#3 support=6 ksetup=0.176213,0.687289,0.778801,0.199676");
    EXPECT_EQ(c[9], "15 #3");
}

// ---- textures ----

TEST_F(Render, TextureLeavesAreWrapped) {
    FxRef<TestTexture> texture = FxRef<TestTexture>::adopt(new TestTexture(3, 2));
    Layer tex(&host, texture.get());
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    // Every byte differs (i times 7 plus 1, cut to 8 bits), so any pixel or row out of place would
    // show.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 + 1);
    device.setTexture(7, Rect{0, 0, 3, 2}, pixels);
    const struct {
        const char* what;
        int wraps;  // query 1027
        Calls calls;
    } cases[] = {
        {"wrapped directly", 1,
         {"23 invert", "5 1003", "5 1002", "5 1027", "13 0,0,3,2 k9 f0 t7/34037 -> #1", "11 0,0,3,2 f2 -> #2",
          "25 invert #2<#1", "5 1041", "19 #2>host 0,0,3,2>0,0,3,2", "22 #2 c1028 0,0", "15 #1", "15 #2"}},
        {"through the interop table", 0,
         {"5 1003", "5 1002", "5 1027", "i13 0,0,3,2 k9 f0 t7/34037 -> #1", "i13 0,0,3,2 k10 f2 -> #2",
          "i19 #1>#2 0,0,3,2>0,0,3,2", "i21 #2 k2 t7", "i22 #2 c1028 0,0", "13 0,0,3,2 k10 f0 t7/34037 -> #3",
          "11 0,0,3,2 f2 -> #4", "19 #3>#4 0,0,3,2>0,0,3,2", "15 #3", "i15 #2", "i15 #1", "11 0,0,3,2 f2 -> #5",
          "25 invert #5<#4", "5 1041", "19 #5>host 0,0,3,2>0,0,3,2", "22 #5 c1028 0,0", "15 #4", "15 #5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setQuery(OV::Image::kQueryWrapsTextures, c.wraps);
        device.clearCalls();
        {
            Graph g;
            auto* a = g.add<InvertNode>(g.add<Leaf>(&tex), 1);
            auto target = bitmap(3, 2);
            Layer out(&host, target.get());
            renderOnDevice(a, out);
            EXPECT_EQ(device.calls(), c.calls);
            std::vector<std::uint8_t> expected = pixels;
            // Each 4-byte pixel is inverted in place to give what the kernel must write.
            for (std::size_t i = 0; i < expected.size(); i += 4) invertPixel(&expected[i]);
            EXPECT_EQ(bytesOf(out), expected);
        }
    }
    // A leaf whose output already has a device object copies the wrapped texture into it.
    device.setQuery(OV::Image::kQueryWrapsTextures, 1);
    Leaf leaf(&tex);
    leaf.compileKernel(host, &context, PixelFormat{});
    const Rect r{0, 0, 3, 2};
    const PixelFormat f{4, 1.0f, 0, 27, 0, 0};
    // A fresh log for the direct path of the leaf, with texture wrapping back on.
    device.clearCalls();
    GpuImage out{&context, device.table()->createBuffer(&device, device.queue(), &r, &f, 2), r, f};
    // Cleared again so the buffer's own creation is not in the compared log.
    device.clearCalls();
    // The leaf wraps the texture, copies it into the output object and releases the wrapped image.
    leaf.runKernel(host, &out, nullptr);
    EXPECT_EQ(device.calls(), (Calls{"5 1027", "13 0,0,3,2 k9 f0 t7/34037 -> #2", "19 #2>#1 0,0,3,2>0,0,3,2", "15 #2"}));
    const RefHost::DeviceImageView v = device.view(out.deviceObject);
    EXPECT_EQ(std::vector<std::uint8_t>(v.data, v.data + pixels.size()), pixels);
    // A bitmap leaf has nothing to do there.
    auto bits = bitmap(3, 2);
    Layer plain(&host, bits.get());
    Leaf bitmapLeaf(&plain);
    device.clearCalls();
    // A bitmap leaf makes no device calls in runKernel.
    bitmapLeaf.runKernel(host, &out, nullptr);
    EXPECT_TRUE(device.calls().empty());
    device.table()->releaseObject(&device, device.queue(), out.deviceObject);
}
TEST_F(Render, KernelSwizzleGivesDeviceObjectsTheIdentityOrder) {
    RefHost::BitmapSpec layout;
    layout.width = 3;
    layout.height = 2;
    layout.depth = 8;
    layout.channelOrder = 2;  // alpha first on this host
    layout.origin = kFxImageOriginTopLeft;
    auto argb = RefHost::HostBitmap::make(layout);
    Layer layer(&host, argb.get());
    // The order code of the host's alpha-first layout, checked next to differ from 27 so the two
    // cases can be told apart.
    const std::uint8_t hostOrder = OV::Image::pixelFormatOf(layer).orderCode;
    ASSERT_NE(hostOrder, 27);
    Leaf leaf(&layer);
    InvertNode node(&leaf, -1);
    for (bool swizzle : {false, true}) {
        SCOPED_TRACE(swizzle);
        // With kernelSwizzle set, uploads give device objects order code 27 whatever the host's
        // order; without it they keep the host's.
        context.kernelSwizzle = swizzle;
        Ref ref;
        ref.adoptLayer(&layer, false);
        OV::Image::uploadLayer<Host>(node, host, &context, &gpuHost, &layer, ref, false);
        const PixelFormat f = OV::Image::objectFormat(ref.gpuImage->deviceObject);
        EXPECT_EQ(f.orderCode, swizzle ? 27 : hostOrder);
        EXPECT_EQ(ref.gpuImage->format.orderCode, swizzle ? 27 : hostOrder);
        // The white field of the device format is 0 with or without swizzling.
        EXPECT_EQ(OV::Image::deviceFormatOf(context, layer).white, 0);
    }
}

// The same picture as a texture the device wraps and as a bitmap the
// processor reads gives the same pixels through a mixed chain.
TEST_F(Render, TextureLeafChainMatchesTheProcessorOverTheSameBitmap) {
    auto bits = bitmap(3, 2, pattern);
    Layer plain(&host, bits.get());
    // Texture 7 holds the plain bitmap's bytes, so both renders read the same picture.
    device.setTexture(7, Rect{0, 0, 3, 2}, bytesOf(plain));
    FxRef<TestTexture> texture = FxRef<TestTexture>::adopt(new TestTexture(3, 2));
    Layer tex(&host, texture.get());
    // The blend's two inputs differ and neither is uniform, and below the
    // root the blend downloads both: rows of one turned over against the
    // other would show.
    const auto build = [](Graph& g, Layer* source, bool d) -> Node* {
        Node* leaf = g.add<Leaf>(source);
        Node* a = g.add<InvertNode>(leaf, d ? 1 : -1);
        Node* b = g.add<AddNode>(leaf, a, d ? 1 : -1, 5);
        // The blend's second input is the invert plus a clear with bias -40, so the two blend
        // inputs differ.
        Node* blend = g.add<Blend>(b, g.add<AddNode>(a, g.add<Clear>(), d ? 1 : -1, -40), 0, 0.5f);
        return g.add<InvertNode>(blend, d ? 1 : -1);
    };
    std::vector<std::uint8_t> expected;
    {
        Graph g;
        auto target = bitmap(3, 2);
        Layer out(&host, target.get());
        OV::Image::runGraph<Host>(build(g, &plain, false), host, out);
        expected = bytesOf(out);
    }
    // Both the direct wrap (1) and the interop path (0) must give the processor's pixels.
    for (int wraps : {1, 0}) {
        SCOPED_TRACE(wraps);
        device.setQuery(OV::Image::kQueryWrapsTextures, wraps);
        device.clearCalls();
        Graph g;
        auto target = bitmap(3, 2);
        Layer out(&host, target.get());
        renderOnDevice(build(g, &tex, true), out);
        EXPECT_EQ(bytesOf(out), expected);
        const std::vector<int> e = device.entries();
        // The texture was wrapped, not uploaded: the one upload is the blend's
        // result, for the kernel above it.
        EXPECT_EQ(std::count(e.begin(), e.end(), 12), 1);
        EXPECT_EQ(std::count(e.begin(), e.end(), 20), 1);
    }
}

}  // namespace
}  // namespace gputest
