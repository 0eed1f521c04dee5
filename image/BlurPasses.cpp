/*
 * The host-neutral part of the separable recursive Gaussian blur: area and pass-selection rules,
 * the split of a pass's destination rows or columns into worker bands, and a chunk queue that lets
 * idle workers take from other bands. The row and column loops zero destination pixels the source
 * does not cover and hand covered stretches to recursiveGaussPixelLines. BlurBandQueue::prepare
 * must run before next. The line ranges next returns are filtered by blurRowLines or
 * blurColumnLines, with scratch sized by blurScratchCount.
 */
#include "image/BlurPasses.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "image/Exception.h"

namespace OV::Image {

namespace {

std::int64_t max64(std::int64_t a, std::int64_t b) { return a < b ? b : a; }
std::int64_t min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

// Address of pixel (x, y) of an image whose first pixel is at bounds (x0, y0).
std::uint8_t* pixelAt(const BlurImage& image, std::int64_t x, std::int64_t y, std::int64_t pixelBytes) {
    // 64-bit offsets; rowBytes may be negative, so successive rows can lie at lower addresses.
    return image.first + (y - image.bounds.y0) * image.rowBytes + (x - image.bounds.x0) * pixelBytes;
}

std::int64_t sampleStride(const BlurImage& image, std::int64_t sampleBytes) {
    if (image.rowBytes % sampleBytes != 0)
        throw Exception("GaussianBlurFilter", "row bytes are not a whole number of samples");
    // Columns are walked sample by sample, so the stride is rowBytes in samples: float rows of
    // 4096 bytes step 1024 samples.
    return image.rowBytes / sampleBytes;
}

// Masks the two's-complement bits, so negative coordinates report too: -32 does, -31 does not.
bool reportsAt(std::int64_t coordinate) { return (static_cast<std::uint64_t>(coordinate) & 31u) == 0; }

// Progress after lines [from, to): one report per line whose coordinate is
// a multiple of 32, in order, as if they had run one by one.
void reportLines(const BlurPass& pass, std::int64_t first, std::int64_t from, std::int64_t to, Progress& progress) {
    for (std::int64_t c = from; c < to; ++c)
        if (reportsAt(c)) progress.update(pass.progressBase + (c - first), pass.progressTotal);
}

}  // namespace

std::int32_t blurSupport(float sigma) { return gaussSupport(sigma); }

bool blurPassesThrough(float radiusX, float radiusY, int orderX, int orderY) {
    return radiusX <= 0.001f && radiusY <= 0.001f && orderX == 0 && orderY == 0;
}

void checkBlurRadii(float radiusX, float radiusY) {
    // Called only for the exceptions; the supports themselves are discarded.
    blurSupport(radiusX);
    blurSupport(radiusY);
}

Rect blurInputArea(const Rect& area, float radiusX, float radiusY, const Rect& outputArea) {
    Rect r = area;
    growRect(r, blurSupport(radiusX), blurSupport(radiusY));
    return intersectRect(r, outputArea);
}

BlurPassPlan chooseBlurPasses(const RecursiveGaussCoefficients& cx, const RecursiveGaussCoefficients& cy) {
    // A narrow horizontal axis always yields VerticalOnly, whether or not the vertical axis is
    // narrow too.
    if (cx.borderWeights.size() < 2) return BlurPassPlan::VerticalOnly;
    return cy.borderWeights.size() < 2 ? BlurPassPlan::HorizontalOnly : BlurPassPlan::Both;
}

void checkBlurRowBytes(const BlurImage& image, SampleType type, const char* which) {
    const auto bytes = static_cast<std::int64_t>(sampleSize(type));
    if (image.rowBytes % bytes != 0)
        throw Exception("GaussianBlurFilter", std::string(which) + " row bytes are not a whole number of samples");
}

LineRange bandOf(std::int64_t first, std::int64_t length, std::uint64_t index, std::uint64_t count) {
    // An index at or past the count is refused as well as a zero count.
    if (count == 0 || index >= count) throw Exception("GaussianBlurFilter", "worker index outside the worker count");
    if (length <= 0) return {first, first};
    using U = unsigned __int128;  // i * length cannot overflow
    const auto n = static_cast<std::uint64_t>(length);
    // Example: length 10 over 3 workers gives [0,3), [3,6), [6,10); earlier bands are never longer
    // than later ones.
    const auto lo = static_cast<std::int64_t>(U(index) * n / count);
    const auto hi = static_cast<std::int64_t>(U(index + 1) * n / count);
    return {first + lo, first + hi};
}

std::size_t blurScratchCount(const BlurPass& pass, bool vertical) {
    const std::int64_t length = vertical ? rectHeight(pass.source.bounds) : rectWidth(pass.source.bounds);
    const std::size_t line = recursiveGaussScratchCount(pass.level, length);
    // Columns go a cache line's worth at a time.
    const auto lines = static_cast<std::size_t>(vertical ? gaussLinesInFlight(pass.type) : 1);
    // A product that would overflow size_t is reported as an allocation failure.
    if (line > SIZE_MAX / lines) throw std::bad_alloc();
    return line * lines;
}

namespace {

LineRange rowBandOf(const BlurPass& pass, std::uint64_t index, std::uint64_t count) {
    const Rect& b = pass.destination.bounds;
    // A zero-width destination gives every band zero rows.
    return bandOf(b.y0, rectWidth(b) > 0 ? rectHeight(b) : 0, index, count);
}

LineRange columnBandOf(const BlurPass& pass, std::uint64_t index, std::uint64_t count) {
    const Rect& b = pass.destination.bounds;
    return bandOf(b.x0, rectHeight(b) > 0 ? rectWidth(b) : 0, index, count);
}

constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;

}  // namespace

void BlurBandQueue::prepare(const BlurPass& pass, bool vertical, std::uint64_t count) {
    if (count == 0) throw Exception("GaussianBlurFilter", "worker index outside the worker count");
    // Rows go a few at a time; columns a group of lines in flight at a time.
    chunk_ = vertical ? gaussLinesInFlight(pass.type) : 8;
    slots_.reset(new Slot[static_cast<std::size_t>(count)]);
    for (std::uint64_t i = 0; i < count; ++i) {
        const LineRange lines = vertical ? columnBandOf(pass, i, count) : rowBandOf(pass, i, count);
        std::uint64_t chunks = static_cast<std::uint64_t>(lines.end - lines.begin);
        // Rounds up: 20 lines in chunks of 8 make 3 chunks.
        chunks = (chunks + static_cast<std::uint64_t>(chunk_) - 1) / static_cast<std::uint64_t>(chunk_);
        // Rects are 32-bit, so a band's chunks always count in 32 bits.
        if (chunks > kLow32) throw Exception("GaussianBlurFilter", "too many lines for one pass");
        slots_[i].lines = lines;
        // The first chunk left (high half) starts at 0 and the end (low half) at the chunk count,
        // so every chunk is left.
        slots_[i].state.store(chunks, std::memory_order_relaxed);
    }
    count_ = count;
}

bool BlurBandQueue::take(std::uint64_t band, bool front, LineRange& lines) noexcept {
    Slot& slot = slots_[band];
    std::uint64_t state = slot.state.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t first = state >> 32, end = state & kLow32;
        if (first >= end) return false;
        // The owner takes from the front and other workers from the back; both shrink the same
        // [first, end) pair in one exchange, so no chunk is handed out twice.
        const std::uint64_t chunk = front ? first : end - 1;
        const std::uint64_t next = front ? ((first + 1) << 32) | end : (first << 32) | (end - 1);
        // On failure compare_exchange_weak reloads state, and the loop recomputes the chunk from
        // the fresh value.
        if (slot.state.compare_exchange_weak(state, next, std::memory_order_relaxed)) {
            const std::int64_t begin = slot.lines.begin + static_cast<std::int64_t>(chunk) * chunk_;
            // The last chunk is clipped to the band: a band of 20 lines in chunks of 8 gives chunk
            // 2 as [16, 20).
            lines = {begin, min64(begin + chunk_, slot.lines.end)};
            return true;
        }
    }
}

bool BlurBandQueue::next(std::uint64_t index, LineRange& lines, std::uint64_t& band) noexcept {
    // A worker drains its own band first.
    if (index < count_ && take(index, true, lines)) {
        band = index;
        return true;
    }
    for (std::uint64_t k = 1; k < count_; ++k) {
        // Other bands are tried in ring order, starting with the one after the worker's own.
        const std::uint64_t other = (index + k) % count_;
        if (take(other, false, lines)) {
            band = other;
            return true;
        }
    }
    return false;
}

void reportBlurLines(const BlurPass& pass, bool vertical, LineRange lines, Progress& progress) {
    const Rect& b = pass.destination.bounds;
    // Offsets are measured from the destination's first column or row, matching the band loops'
    // own reports.
    reportLines(pass, vertical ? b.x0 : b.y0, lines.begin, lines.end, progress);
}

void blurRowBand(const BlurPass& pass, std::uint64_t index, std::uint64_t count, std::span<double> scratch,
                 Progress& progress) {
    blurRowLines(pass, rowBandOf(pass, index, count), scratch, progress);
}

void blurColumnBand(const BlurPass& pass, std::uint64_t index, std::uint64_t count, std::span<double> scratch,
                    Progress& progress) {
    blurColumnLines(pass, columnBandOf(pass, index, count), scratch, progress);
}

void blurRowLines(const BlurPass& pass, LineRange rows, std::span<double> scratch, Progress& progress) {
    const BlurImage& src = pass.source;
    const BlurImage& dst = pass.destination;
    const std::int64_t width = rectWidth(dst.bounds);
    if (rows.begin >= rows.end) return;
    const auto pixelBytes = static_cast<std::int64_t>(4 * sampleSize(pass.type));
    // The stretch of every destination row that the source row covers.
    const bool sourceHasPixels = !isEmpty(src.bounds);
    // Destination columns from x0 to x1 have source pixels on any row the source covers.
    const std::int64_t x0 = max64(dst.bounds.x0, src.bounds.x0), x1 = min64(dst.bounds.x1, src.bounds.x1);
    const bool overlaps = sourceHasPixels && x0 < x1;

    GaussLine line;
    line.scratch = scratch;
    line.type = pass.type;
    line.sourceLength = rectWidth(src.bounds);
    line.destinationLength = overlaps ? x1 - x0 : 0;
    line.sourceStride = line.destinationStride = 4;
    line.offset = overlaps ? x0 - src.bounds.x0 : 0;

    for (std::int64_t y = rows.begin; y < rows.end; ++y) {
        std::uint8_t* row = pixelAt(dst, dst.bounds.x0, y, pixelBytes);
        // Rows outside the source's rows, or with no column overlap, are cleared whole.
        if (overlaps && y >= src.bounds.y0 && y < src.bounds.y1) {
            // The left and right margins outside the source, either of which may be zero bytes.
            std::memset(row, 0, std::size_t((x0 - dst.bounds.x0) * pixelBytes));
            std::memset(pixelAt(dst, x1, y, pixelBytes), 0, std::size_t((dst.bounds.x1 - x1) * pixelBytes));
            line.source = pixelAt(src, src.bounds.x0, y, pixelBytes);
            line.destination = pixelAt(dst, x0, y, pixelBytes);
            // A row at a time: its stores go out with its anti-causal pass.
            recursiveGaussPixelLines(pass.level, line, 1, 0, 0, *pass.coefficients);
        } else {
            std::memset(row, 0, std::size_t(width * pixelBytes));
        }
        // The row's own coordinate decides whether to report; the count is its offset from the
        // destination's first row.
        if (reportsAt(y)) progress.update(pass.progressBase + (y - dst.bounds.y0), pass.progressTotal);
    }
}

void blurColumnLines(const BlurPass& pass, LineRange columns, std::span<double> scratch, Progress& progress) {
    const BlurImage& src = pass.source;
    const BlurImage& dst = pass.destination;
    if (columns.begin >= columns.end) return;
    const auto sampleBytes = static_cast<std::int64_t>(sampleSize(pass.type));
    const std::int64_t pixelBytes = 4 * sampleBytes;
    // The stretch of every destination column that the source column covers.
    const bool sourceHasPixels = !isEmpty(src.bounds);
    const std::int64_t y0 = max64(dst.bounds.y0, src.bounds.y0), y1 = min64(dst.bounds.y1, src.bounds.y1);
    const bool overlaps = sourceHasPixels && y0 < y1;

    GaussLine line;
    line.scratch = scratch;
    line.type = pass.type;
    line.sourceLength = rectHeight(src.bounds);
    line.destinationLength = overlaps ? y1 - y0 : 0;
    // An empty source has no rows to step between, so its stride is 0.
    line.sourceStride = sourceHasPixels ? sampleStride(src, sampleBytes) : 0;
    line.destinationStride = sampleStride(dst, sampleBytes);
    line.offset = overlaps ? y0 - src.bounds.y0 : 0;

    // Clears pixel by pixel, since a column's pixels are rowBytes apart.
    const auto clear = [&](std::int64_t x, std::int64_t from, std::int64_t to) {
        for (std::int64_t y = from; y < to; ++y) std::memset(pixelAt(dst, x, y, pixelBytes), 0, std::size_t(pixelBytes));
    };
    for (std::int64_t x = columns.begin; x < columns.end;) {
        if (overlaps && x >= src.bounds.x0 && x < src.bounds.x1) {
            // A group stops at the range's end, the source's right edge, or the lines-in-flight
            // limit: with 16 in flight, starting at 10 with the source ending at 20, it is 10
            // columns.
            const std::int64_t end = min64(min64(columns.end, src.bounds.x1), x + gaussLinesInFlight(pass.type));
            for (std::int64_t c = x; c < end; ++c) {
                clear(c, dst.bounds.y0, y0);
                clear(c, y1, dst.bounds.y1);
            }
            line.source = pixelAt(src, x, src.bounds.y0, pixelBytes);
            line.destination = pixelAt(dst, x, y0, pixelBytes);
            recursiveGaussPixelLines(pass.level, line, end - x, 4, 4, *pass.coefficients);
            // Reports for the whole group come after it has been filtered, in column order.
            reportLines(pass, dst.bounds.x0, x, end, progress);
            x = end;
        } else {
            // A column outside the source is cleared whole and reported on its own.
            clear(x, dst.bounds.y0, dst.bounds.y1);
            reportLines(pass, dst.bounds.x0, x, x + 1, progress);
            ++x;
        }
    }
}

}  // namespace OV::Image
