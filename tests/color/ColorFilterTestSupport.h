#pragma once
// Shared helpers of the colour-node tests: the node types over the FxPlug
// adapter, an area-only leaf to hang them on, and bit-exact float checks.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "fximage/FxPlugHost.h"
#include "image/color/BalanceFilter.h"
#include "image/color/HSVCCFilter.h"

namespace colourtest {

using Host = OV::Host::FxPlug::Host;
using Node = OV::Image::FilterBase<Host>;
using Balance = OV::Image::BalanceFilter<Host>;
using HSVCC = OV::Image::HSVCCFilter<Host>;
using Leaf = OV::Image::FilterLayer<Host>;
using OV::Image::Rect;

inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Levels of a balance node in constructor order.
struct Levels {
    bool clamp;
    float inLow, inHigh, outLow, outHigh, gamma;
};

// Nodes live as long as the graph object; deleted together.
class Graph {
public:
    Leaf* leaf() {
        if (!leaf_) leaf_ = own(new Leaf(Rect{0, 0, 16, 16}));
        return leaf_;
    }
    Balance* balance(Node* input, const Levels& l) {
        return own(new Balance(input, l.clamp, l.inLow, l.inHigh, l.outLow, l.outHigh, l.gamma));
    }
    Balance* balance(const Levels& l) { return balance(leaf(), l); }
    HSVCC* hsvcc(Node* input, float hue, float sat, float value) { return own(new HSVCC(input, hue, sat, value)); }
    HSVCC* hsvcc(float hue, float sat, float value) { return hsvcc(leaf(), hue, sat, value); }

    template <class T>
    T* own(T* node) {
        nodes_.emplace_back(node);
        return node;
    }

private:
    std::vector<std::unique_ptr<Node>> nodes_;
    Leaf* leaf_ = nullptr;
};

}  // namespace colourtest
