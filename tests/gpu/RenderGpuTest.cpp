// renderGPU against renderCPU, call sequences of the device, transfers and
// kernel launches.
#include "GpuTestSupport.h"

namespace gputest {
namespace {

using Render = GpuFixture;
using Leaf = OV::Image::FilterLayer<Host>;
using Clear = OV::Image::ClearFilter<Host>;

TEST_F(Render, InvertChainMatchesTheProcessor) {
    auto input = bitmap(6, 5, pattern);
    Layer in(&host, input.get());
    std::vector<std::uint8_t> expected;
    {
        Graph g;
        auto* leaf = g.add<Leaf>(&in);
        auto* a = g.add<InvertNode>(leaf, -1);
        auto* b = g.add<InvertNode>(a, -1);
        auto* c = g.add<InvertNode>(b, -1);
        auto target = bitmap(6, 5);
        Layer out(&host, target.get());
        OV::Image::renderGraph<Host>(c, host, out);
        expected = bytesOf(out);
    }
    Graph g;
    auto* leaf = g.add<Leaf>(&in);
    auto* a = g.add<InvertNode>(leaf, 1);
    auto* b = g.add<InvertNode>(a, 2);
    auto* c = g.add<InvertNode>(b, 3);
    auto target = bitmap(6, 5);
    Layer out(&host, target.get());
    renderOnDevice(c, out);
    EXPECT_EQ(bytesOf(out), expected);
    EXPECT_EQ(b->processed, 1);
    EXPECT_EQ(c->custom, 1);
}

}  // namespace
}  // namespace gputest
