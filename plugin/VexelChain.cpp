// The effect's three uses of its chain: render, region of interest and the
// identity question. Each builds the chain from a fresh builder, uses its
// end, and destroys the nodes and then the leaf, on success and failure alike.
#include "plugin/ChainBuilder.h"
#include "plugin/VexelPlugin.h"

namespace VexelChain {

using Leaf = ChainBuilder::Leaf;

void render(Host& plugin, Parameters& params, Layer& input, Layer& output) {
    Leaf leaf(&input);
    ChainBuilder builder(plugin, leaf);
    ChainBuilder::Node* end = buildChain(builder, params, OV::Host::FxPlug::layerIsPremultiplied(input),
                                         OV::Host::FxPlug::layerIsPremultiplied(output));
    OV::Image::runGraph(end, plugin, output);
}

Rect inputRegion(Host& plugin, Parameters& params, const Rect& outputBounds, const Rect& outputArea) {
    // Premultiplication never changes areas: the pass does without the alpha nodes.
    Leaf leaf(outputArea);
    ChainBuilder builder(plugin, leaf);
    ChainBuilder::Node* end = buildChain(builder, params, false, false);
    OV::Image::requestArea(end, outputBounds);
    return leaf.requestedArea;
}

int identityInput(Host& plugin, Parameters& params, const Rect& area) {
    Leaf leaf(area);
    ChainBuilder builder(plugin, leaf);
    return buildChain(builder, params, false, false) == &leaf ? 0 : -1;
}

}  // namespace VexelChain
