#pragma once
// Nested progress counters of the host adapter and their fold into one fraction.
#include <array>
#include <cstdint>

namespace OV::Host::FxPlug {

// One level of nested progress. Level 0 counts the passes inside a node,
// level 1 the work units of the whole graph; levels 2 and 3 stay zero.
struct ProgressLevel {
    std::uint64_t _n = 0;     // steps done
    std::uint64_t _d = 0;     // steps in total
    std::uint64_t units = 0;  // steps the work now running accounts for
    bool locked = false;      // keeps its values when the graph would reset it
};

inline constexpr std::size_t kProgressLevelCount = 4;
using ProgressLevels = std::array<ProgressLevel, kProgressLevelCount>;

// Adds k to _n; throws OV::Exception ("inc: _n <= _d") when that would pass _d.
void inc(ProgressLevel& level, std::uint64_t k = 1);

// One step of the fold: maps the inner fraction n/d onto the level's units.
void foldProgressLevel(const ProgressLevel& level, std::uint64_t& n, std::uint64_t& d);

// The inner report (done of total) seen through levels 0..3, in [0, 1]
// whenever done <= total.
float progressFraction(const ProgressLevels& levels, std::uint64_t done, std::uint64_t total);

}  // namespace OV::Host::FxPlug
