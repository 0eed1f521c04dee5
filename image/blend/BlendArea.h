#pragma once
// Output-area rules of nodes with two or more inputs: the intersection of
// all inputs' areas, and the rule a node's `areaMode` selects (with the text
// that names it).
#include <string>

#include "image/FilterBase.h"
#include "image/Rect.h"

namespace OV::Image {

// The intersection of every input's output area, in input order (each input
// asked once); the infinite rect without inputs. Not normalised: disjoint
// inputs give x1 <= x0 or y1 <= y0.
template <class HostT>
Rect intersectInputAreas(const FilterBase<HostT>& node) {
    if (node.inputs.empty()) return kInfiniteRect;
    Rect area = node.inputs[0]->outputArea();
    for (std::size_t k = 1; k < node.inputs.size(); ++k) intersectRect(area, node.inputs[k]->outputArea());
    return area;
}

// By `areaMode` with two or more inputs: 1 the intersection of all, 3 input
// 0's area, 4 input 1's, any other value the union of inputs 0 and 1 (later
// inputs are ignored). One input: its area. None: infinite.
template <class HostT>
Rect combineInputAreas(const FilterBase<HostT>& node) {
    const auto& in = node.inputs;
    if (in.empty()) return kInfiniteRect;
    if (in.size() == 1) return in[0]->outputArea();
    switch (node.areaMode) {
    case 1: return intersectInputAreas(node);
    case 3: return in[0]->outputArea();
    case 4: return in[1]->outputArea();
    default: {
        Rect area = in[0]->outputArea();
        return unionRect(area, in[1]->outputArea());
    }
    }
}

// The text of the rule combineInputAreas applies.
template <class HostT>
std::string areaFormulaByMode(const FilterBase<HostT>& node) {
    const auto n = node.inputs.size();
    if (n == 0) return "infinite";
    if (n == 1) return "bounds1";
    switch (node.areaMode) {
    case 4: return "bounds2";
    case 3: return "bounds1";
    case 1: return "intersect(bounds1, bounds2)";
    default: return "extend(bounds1, bounds2)";
    }
}

}  // namespace OV::Image
