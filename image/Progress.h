#pragma once
// How far a pixel loop has come; the base ignores every report.
#include <cstdint>

namespace OV::Image {

class Progress {
public:
    virtual ~Progress() = default;
    // May throw (OV::Interrupted on a cancel); drivers never catch.
    virtual void update(std::int64_t done, std::int64_t total) { (void)done; (void)total; }
};

// The row rhythm every driver follows: report after row y when (y - y0) % 32 == 0.
inline void reportRow(Progress& progress, std::int64_t rowIndex, std::int64_t rows) {
    if ((rowIndex & 31) == 0) progress.update(rowIndex, rows);
}

}  // namespace OV::Image
