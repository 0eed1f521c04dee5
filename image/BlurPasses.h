#pragma once
// The host-neutral half of the separable Gaussian blur: its area rule, the
// choice of passes, and the row and column bands that each worker filters
// with the recursive line filter. The filter nodes (GaussianBlurFilter.h)
// turn layers into BlurImages and hand these functions their bands.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "image/Progress.h"
#include "image/Rect.h"
#include "image/RecursiveGauss.h"

namespace OV::Image {

struct LineRange {
    std::int64_t begin, end;
};

// The support a blur grows areas by along one axis: ceilf(3.5 sigma).
// Throws std::invalid_argument for a negative, non-finite or too large sigma.
std::int32_t blurSupport(float sigma);

// A blur of at most 0.001 on both axes with both orders 0 copies its input.
bool blurPassesThrough(float radiusX, float radiusY, int orderX, int orderY);

// Throws std::invalid_argument unless both radii are finite, not negative and
// their supports fit in 32 bits.
void checkBlurRadii(float radiusX, float radiusY);

// What input k must hold to blur `area`: the area grown by each axis's
// support (the infinite rect stays infinite), clipped to `outputArea`.
Rect blurInputArea(const Rect& area, float radiusX, float radiusY, const Rect& outputArea);

// Which passes a render runs. An axis whose record has fewer than two border
// weights (sigma at most 2/7) is left out; when both are that narrow the
// vertical pass runs alone, since the output must still be written.
enum class BlurPassPlan { Both, HorizontalOnly, VerticalOnly };
BlurPassPlan chooseBlurPasses(const RecursiveGaussCoefficients& cx, const RecursiveGaussCoefficients& cy);

// The pixels of one image in graph coordinates: `first` is the address of
// pixel (bounds.x0, bounds.y0); rows are rowBytes apart (negative when they
// run upwards in memory). Pixels are four samples of `type`.
struct BlurImage {
    Rect bounds = kEmptyRect;
    std::uint8_t* first = nullptr;
    std::int64_t rowBytes = 0;
};

// Throws OV::Exception when the row step is not a whole number of samples
// (a column could not be walked sample by sample).
void checkBlurRowBytes(const BlurImage& image, SampleType type, const char* which);

// One pass of a render: every destination line filtered from the source line
// at the same row (horizontal) or column (vertical). Destination pixels whose
// line lies outside the source, or whose position along the line does, read
// as transparent and are written as zero.
struct BlurPass {
    IsaLevel level = IsaLevel::Portable;
    SampleType type = SampleType::U8;
    const RecursiveGaussCoefficients* coefficients = nullptr;
    BlurImage source;
    BlurImage destination;
    // Progress counts: done = progressBase + the line's distance from the
    // destination's first line, reported after each line whose own
    // coordinate is a multiple of 32, out of progressTotal.
    std::int64_t progressBase = 0;
    std::int64_t progressTotal = 0;
};

// Doubles of scratch one worker needs for the pass (one line of the source).
std::size_t blurScratchCount(const BlurPass& pass, bool vertical);

// The progress reports filtering lines [lines.begin, lines.end) of the pass
// makes, without filtering them.
void reportBlurLines(const BlurPass& pass, bool vertical, LineRange lines, Progress& progress);

// Destination rows, or columns, [lines.begin, lines.end) of the pass.
void blurRowLines(const BlurPass& pass, LineRange lines, std::span<double> scratch, Progress& progress);
void blurColumnLines(const BlurPass& pass, LineRange lines, std::span<double> scratch, Progress& progress);

// Worker `index` of `count`: destination rows y0 + floor(i h / n) up to
// y0 + floor((i + 1) h / n). The scratch holds blurScratchCount doubles.
void blurRowBand(const BlurPass& pass, std::uint64_t index, std::uint64_t count, std::span<double> scratch,
                 Progress& progress);
// The same over destination columns.
void blurColumnBand(const BlurPass& pass, std::uint64_t index, std::uint64_t count, std::span<double> scratch,
                    Progress& progress);

// Band i of n of [first, first + length): {first + floor(i length / n),
// first + floor((i + 1) length / n)}, in unsigned 64-bit arithmetic.
LineRange bandOf(std::int64_t first, std::int64_t length, std::uint64_t index, std::uint64_t count);

// The bands of one pass cut into chunks. A worker takes the chunks of its own
// band from the front; once it is out of them it takes chunks from the back
// of the other bands, so a worker that loses its core does not hold up the
// pass. Worker 0 alone reports progress to the host: once its band is out of
// chunks it reports the lines others took from its back, so its reports stay
// those of its whole band, in order. Every line is filtered on its own, so
// who filters it does not change a byte.
class BlurBandQueue {
public:
    BlurBandQueue() = default;
    BlurBandQueue(const BlurBandQueue&) = delete;
    BlurBandQueue& operator=(const BlurBandQueue&) = delete;

    bool ready() const noexcept { return count_ != 0; }
    // Bands of `count` workers over the pass's destination rows or columns.
    void prepare(const BlurPass& pass, bool vertical, std::uint64_t count);
    // The next lines for worker `index` and the band they belong to; false
    // once every band is empty.
    bool next(std::uint64_t index, LineRange& lines, std::uint64_t& band) noexcept;
    // Band i's lines, all of them.
    LineRange band(std::uint64_t i) const noexcept { return slots_[i].lines; }

private:
    struct alignas(64) Slot {
        std::atomic<std::uint64_t> state{0};  // first chunk left << 32 | end of the chunks left
        LineRange lines{0, 0};
    };
    bool take(std::uint64_t band, bool front, LineRange& lines) noexcept;

    std::unique_ptr<Slot[]> slots_;
    std::uint64_t count_ = 0;
    std::int64_t chunk_ = 1;
};

}  // namespace OV::Image
