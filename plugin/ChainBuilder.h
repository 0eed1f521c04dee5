#pragma once
// One build of the effect's filter chain: the nodes it owns, the plug-in
// it reads the frame from, the input leaf and the generator of the curve.
#include <utility>
#include <vector>

#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/OVHost.h"
#include "fximage/FxPlugHost.h"
#include "plugin/FlickerCurve.h"
#include "plugin/Rand48.h"

class ChainBuilder {
public:
    using Host = OV::Host::FxPlug::Host;
    using Node = OV::Image::FilterBase<Host>;
    using Leaf = OV::Image::FilterLayer<Host>;

    // The generator starts in its default state on every build.
    ChainBuilder(Host& plugin, Leaf& input) : plugin(&plugin), input(&input) {}
    // Deletes every node it made (the leaf belongs to the caller).
    ~ChainBuilder();
    ChainBuilder(const ChainBuilder&) = delete;
    ChainBuilder& operator=(const ChainBuilder&) = delete;

    // A new node, owned from the moment its constructor returns.
    template <class NodeT, class... Args>
    NodeT* add(Args&&... args) {
        filters.reserve(filters.size() + 1);
        NodeT* node = new NodeT(std::forward<Args>(args)...);
        filters.push_back(node);
        return node;
    }

    std::vector<Node*> filters;
    Host* plugin;
    Leaf* input;
    Rand48 generator;
};

// The curve at time t with the builder's generator (see FlickerCurve.h).
float flickerValue(ChainBuilder& builder, float t, float period, float spread);

// The chain for the frame: colour stages, blur and blend or clear, with the
// alpha conversions the two premultiplication flags call for. Answers the
// end node: one of the builder's nodes or the input leaf itself.
ChainBuilder::Node* buildChain(ChainBuilder& builder, OV::Host::FxPlug::Parameters& params,
                               bool inputPremultiplied, bool outputPremultiplied);
