// The band driver of separable filters: row bands, column bands, or both
// around an intermediate image, with the passes counted on level 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "tests/blur/BlurFilterTestSupport.h"

namespace blurtest {
namespace {

using OV::Image::FilterSeparable;
using OV::Image::GpuImage;

// Records the bands it is asked for and which images they were over.
class Recorder final : public FilterSeparable<Host> {
public:
    explicit Recorder(Node* input) { linkInput(input); }
    const char* name() const override { return "recorder"; }
    // Rows two above and below: the intermediate of an unsplit node is taller.
    Rect inputArea(const Rect& area, int) const override { return Rect{area.x0, area.y0 - 2, area.x1, area.y1 + 2}; }
    void renderBand(const Rect& band, std::uint64_t) override {
        std::lock_guard lock(mutex);
        rows.push_back(band);
        rowOutputs.push_back(layerBounds(*outputLayer));
    }
    void renderColumnBand(const Rect& band, std::uint64_t) override {
        std::lock_guard lock(mutex);
        columns.push_back(band);
        columnInputs.push_back(layerBounds(*inputLayers[0]));
    }
    void runHorizontalKernel(Host&, GpuImage*, void*, void* const*) override {}
    void runVerticalKernel(Host&, GpuImage*, void*, void* const*) override {}

    std::mutex mutex;
    std::vector<Rect> rows, rowOutputs, columns, columnInputs;
};

bool byStart(const Rect& a, const Rect& b) { return a.x0 != b.x0 ? a.x0 < b.x0 : a.y0 < b.y0; }

TEST_F(BlurHostTest, SeparableBandDriver) {
    ref.setNumberOfCores(3);
    Image input(host, layout(10, 12, 8)), out(host, layout(10, 12, 8));
    Leaf leaf(input.layer.get());
    Layer* inputs[1] = {input.layer.get()};
    auto& level0 = host.progress[0];
    for (std::int32_t state : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "state " << state);
        Recorder node(&leaf);
        node.passState = state;
        const std::uint64_t before = ref.memory().allocationCount();
        node.processCPU(host, *out.layer, inputs);
        std::sort(node.rows.begin(), node.rows.end(), byStart);
        std::sort(node.columns.begin(), node.columns.end(), byStart);
        const std::vector<Rect> outputRows{{0, 0, 10, 4}, {0, 4, 10, 8}, {0, 8, 10, 12}};
        const std::vector<Rect> tallRows{{0, -2, 10, 3}, {0, 3, 10, 8}, {0, 8, 10, 14}};
        const std::vector<Rect> columns{{0, 0, 3, 12}, {3, 0, 6, 12}, {6, 0, 10, 12}};
        EXPECT_EQ(node.rows, state == 2 ? std::vector<Rect>{} : state == 1 ? outputRows : tallRows);
        EXPECT_EQ(node.columns, state == 1 ? std::vector<Rect>{} : columns);
        if (state == 0) {
            // Rows into the intermediate, columns out of it; one image allocated.
            for (const Rect& r : node.rowOutputs) EXPECT_EQ(r, (Rect{0, -2, 10, 14}));
            for (const Rect& r : node.columnInputs) EXPECT_EQ(r, (Rect{0, -2, 10, 14}));
            EXPECT_EQ(ref.memory().allocationCount() - before, 1u);
        } else {
            EXPECT_EQ(ref.memory().allocationCount() - before, 0u);
        }
        EXPECT_EQ(node.inputLayers, inputs);
        EXPECT_EQ(level0._d, node.workUnits());
        EXPECT_EQ(level0._n, node.workUnits());
        EXPECT_EQ(level0.units, 1u);
        OV::Image::disconnectInputs<Host>(&node);
    }
    // A locked level keeps its values, and still counts the passes.
    level0 = {5, 9, 3, true};
    Recorder node(&leaf);
    node.processCPU(host, *out.layer, inputs);
    EXPECT_EQ(level0._n, 7u);
    EXPECT_EQ(level0._d, 9u);
    EXPECT_EQ(level0.units, 3u);
    OV::Image::disconnectInputs<Host>(&node);
}

}  // namespace
}  // namespace blurtest
