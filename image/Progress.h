#pragma once
// How far a pixel loop has come; the base ignores every report.
#include <cstdint>

namespace OV::Image {

// Both members are defined out of line in baseline code, so that no
// instruction-set unit that reports progress holds a copy of them.
class Progress {
public:
    virtual ~Progress();
    // May throw (OV::Interrupted on a cancel); drivers never catch.
    virtual void update(std::int64_t done, std::int64_t total);
};

// The row rhythm every driver follows: report after row y when (y - y0) % 32 == 0.
inline void reportRow(Progress& progress, std::int64_t rowIndex, std::int64_t rows) {
    if ((rowIndex & 31) == 0) progress.update(rowIndex, rows);
}

}  // namespace OV::Image
