// The effect's three uses of its chain: render, region of interest and the
// identity question. Each builds the chain from a fresh builder, uses its
// end, and destroys the nodes and then the leaf, on success and failure alike.
#include "plugin/ChainBuilder.h"
#include "plugin/VexelPlugin.h"

namespace VexelChain {

using Leaf = ChainBuilder::Leaf;

namespace {

// Big areas are cleared across the host's workers, like every other
// whole-frame step.
void clearOutside(Host& plugin, Layer& output, const Rect& inside) {
    const Rect o = output.bounds;
    if (OV::Image::isEmpty(o) || !pixelAddress(output, o.x0, o.y0)) return;  // a texture: the device writes it
    Rect r = o;
    OV::Image::intersectRect(r, inside);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) {
        OV::Image::clearLayerOnWorkers(plugin, output);
        return;
    }
    for (const Rect& band : {Rect{o.x0, o.y0, o.x1, r.y0}, Rect{o.x0, r.y1, o.x1, o.y1}, Rect{o.x0, r.y0, r.x0, r.y1},
                             Rect{r.x1, r.y0, o.x1, r.y1}})
        if (band.x0 < band.x1 && band.y0 < band.y1) {
            Layer part(&plugin);
            borrowLayerArea(part, output, band);
            OV::Image::clearLayerOnWorkers(plugin, part);
        }
}

}  // namespace

void render(Host& plugin, Parameters& params, Layer& input, Layer& output) {
    Leaf leaf(&input);
    ChainBuilder builder(plugin, leaf);
    ChainBuilder::Node* end = buildChain(builder, params, OV::Host::FxPlug::layerIsPremultiplied(input),
                                         OV::Host::FxPlug::layerIsPremultiplied(output));
    OV::Image::runGraph(end, plugin, output);
    // The leaf copies only where the input lies; the other frames write
    // transparency everywhere else, and so does this one.
    if (end == &leaf) clearOutside(plugin, output, input.bounds);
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
