// Bodies of FilterSeparable, BlurFilterBase and GaussianBlurFilter; included
// only by the translation unit that instantiates them for one host adapter.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "image/BlurDevicePasses.h"
#include "image/BlurKernelSetup.h"
#include "image/BlurPasses.h"
#include "image/Exception.h"
#include "image/GaussianBlurFilter.h"
#include "image/HostProgress.h"
#include "image/LayerBands.h"
#include "image/RecursiveGauss.h"

namespace OV::Image {

namespace blur_detail {

inline constexpr const char* kWhere = "GaussianBlurFilter";

// Counts a finished pass on level 0 of the host's progress.
template <class Level>
void countPass(Level& level) {
    level._n += 1;
    // A count past its total is a bookkeeping slip, not a reason to fail a render.
    assert(level._n <= level._d && "_n <= _d");
}

// The layer's pixels as the passes address them. A layer with pixels in
// its bounds must have them in memory, on sample boundaries.
template <class LayerT>
BlurImage blurImageOf(const LayerT& layer, SampleType type) {
    BlurImage image;
    image.bounds = layerBounds(layer);
    if (isEmpty(image.bounds)) return image;
    image.first = static_cast<std::uint8_t*>(pixelAddress(layer, image.bounds.x0, image.bounds.y0));
    if (!image.first) throw OV::Exception(kWhere, "an image of the blur has no pixels in memory");
    image.rowBytes = layerRowBytes(layer);
    if (reinterpret_cast<std::uintptr_t>(image.first) % sampleSize(type) != 0)
        throw OV::Exception(kWhere, "an image of the blur does not start on a sample boundary");
    checkBlurRowBytes(image, type, "an image's");
    return image;
}

// The output's bounds grown by (gx, gy) in 64 bits, held to what a Rect can
// say (the borrow clips it to the input's bounds anyway).
inline Rect grownBounds(const Rect& r, std::int64_t gx, std::int64_t gy) {
    const auto clamp32 = [](std::int64_t v) {
        constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
    };
    return Rect{clamp32(std::int64_t(r.x0) - gx), clamp32(std::int64_t(r.y0) - gy), clamp32(std::int64_t(r.x1) + gx),
                clamp32(std::int64_t(r.y1) + gy)};
}

// ceil(3.5 sigma) in double precision; the radii were checked when set.
inline std::int64_t supportOf(float sigma) { return static_cast<std::int64_t>(std::ceil(double(sigma) * 3.5)); }

template <class HostT>
struct PassJob {
    HostT* host;
    const BlurPass* pass;
    bool vertical;
    // Every worker's scratch stays taken until the pass is over, so that a
    // frame takes as many blocks as the last one did, whatever the timing,
    // and the host's recycled blocks serve every frame after the first.
    std::mutex mutex;
    std::list<typename BlurHostTraits<HostT>::Scratch> scratch;
    BlurBandQueue queue;  // made by the first worker in, once the count is known
};

// One worker of a pass: its own scratch from the host, its band, and the
// progress that only worker 0 passes on to the host.
template <class HostT>
void passWorker(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber, void* data) {
    auto& job = *static_cast<PassJob<HostT>*>(data);
    typename BlurHostTraits<HostT>::Scratch* block;
    {
        std::lock_guard lock(job.mutex);
        if (!job.queue.ready()) job.queue.prepare(*job.pass, job.vertical, count);
        block = &job.scratch.emplace_back();
    }
    const std::size_t doubles = blurScratchCount(*job.pass, job.vertical);
    const std::span<double> scratch(BlurHostTraits<HostT>::allocate(*block, *job.host, doubles), doubles);
    HostProgress<HostT> progress(job.host, threadNumber);
    // Lines of another worker's band only check for a cancel (through a
    // worker number other than 0). Worker 0 reports the lines others took
    // from its band once it is out of its own.
    const LineRange own = job.queue.band(index);
    std::int64_t reported = own.begin;
    LineRange lines{0, 0};
    std::uint64_t band = 0;
    for (;;) {
        const bool more = job.queue.next(index, lines, band);
        if (index == 0 && reported < own.end && (!more || band != 0)) {
            reportBlurLines(*job.pass, job.vertical, LineRange{reported, own.end}, progress);
            reported = own.end;
        }
        if (!more) break;
        HostProgress<HostT> other(job.host, band != 0 ? band : index);
        Progress& report = band == index ? static_cast<Progress&>(progress) : other;
        if (job.vertical)
            blurColumnLines(*job.pass, lines, scratch, report);
        else
            blurRowLines(*job.pass, lines, scratch, report);
        if (band == index) reported = lines.end;
    }
}

template <class HostT>
void runPassOnWorkers(HostT& host, const BlurPass& pass, bool vertical) {
    PassJob<HostT> job{&host, &pass, vertical, {}, {}, {}};
    HostTraits<HostT>::forkJoin(host, &passWorker<HostT>, &job, 0);
}

}  // namespace blur_detail

// ---- FilterSeparable ----

template <class HostT>
FilterSeparable<HostT>::~FilterSeparable() {
    horizontalNode.release();
}

template <class HostT>
Rect FilterSeparable<HostT>::columnBandOf(const Rect& bounds, std::uint64_t index, std::uint64_t count) {
    const LineRange columns = OV::Image::bandOf(bounds.x0, rectWidth(bounds), index, count);
    return Rect{static_cast<std::int32_t>(columns.begin), bounds.y0, static_cast<std::int32_t>(columns.end),
                bounds.y1};
}

template <class HostT>
void FilterSeparable<HostT>::columnWorker(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber,
                                          void* data) {
    auto* self = static_cast<FilterSeparable*>(data);
    self->renderColumnBand(columnBandOf(layerBounds(*self->outputLayer), index, count), threadNumber);
}

template <class HostT>
void FilterSeparable<HostT>::processCPU(HostT& host, Layer& output, Layer* const* inputs) {
    using HT = HostTraits<HostT>;
    this->renderHost = &host;
    this->outputLayer = &output;
    this->inputLayers = inputs;
    auto& level0 = HT::progressLevel(host, 0);
    if (!level0.locked) {
        level0._n = 0;
        level0._d = workUnits();
        level0.units = 1;
    }
    if (passState == kHorizontalPass) {
        Filter<HostT>::processCPU(host, output, inputs);
    } else if (passState == kVerticalPass) {
        HT::forkJoin(host, &FilterSeparable::columnWorker, this, 0);
    } else {
        const Rect out = layerBounds(output);
        const Rect need = this->inputArea(out, 0);
        std::unique_ptr<Layer> intermediate(HT::newLayer(host));
        LayerTraits<Layer>::allocateBitmapLike(*intermediate, output, Rect{out.x0, need.y0, out.x1, need.y1});
        Filter<HostT>::processCPU(host, *intermediate, inputs);
        blur_detail::countPass(level0);
        Layer* const rows[1] = {intermediate.get()};
        this->inputLayers = rows;
        this->outputLayer = &output;
        try {
            HT::forkJoin(host, &FilterSeparable::columnWorker, this, 0);
        } catch (...) {
            this->inputLayers = inputs;
            throw;
        }
        this->inputLayers = inputs;
    }
    blur_detail::countPass(level0);
}

template <class HostT>
void FilterSeparable<HostT>::runKernel(HostT& host, GpuImage* output, void* const* inputs) {
    auto& level0 = HostTraits<HostT>::progressLevel(host, 0);
    if (!level0.locked) {
        level0._n = 0;
        level0._d = workUnits();
        level0.units = 1;
    }
    void* outputObject = output ? output->deviceObject : nullptr;
    if (passState == kVerticalPass)
        runVerticalKernel(host, output, outputObject, inputs);
    else if (passState == kHorizontalPass)
        runHorizontalKernel(host, output, outputObject, inputs);
    else
        blur_detail::runBothPassesOnDevice(*this, host, output, inputs);
    blur_detail::countPass(level0);
}

// ---- BlurFilterBase ----

template <class HostT>
BlurFilterBase<HostT>::BlurFilterBase(FilterBase<HostT>* input, const BlurRadius& radius, int orderX, int orderY)
    : radiusX(radius.x), radiusY(radius.y), threshold(radius.threshold), orderX(orderX), orderY(orderY) {
    if (!input) throw std::invalid_argument("GaussianBlurFilter: no input");
    checkBlurRadii(radius.x, radius.y);
    if (orderX < 0 || orderX > 2 || orderY < 0 || orderY > 2)
        throw std::invalid_argument("GaussianBlurFilter: derivative orders are 0, 1 or 2");
    this->linkInput(input);
}

template <class HostT>
BlurFilterBase<HostT>::~BlurFilterBase() {
    releaseProgramHandle(horizontalProgram);
}

template <class HostT>
Rect BlurFilterBase<HostT>::inputArea(const Rect& area, int) const {
    return blurInputArea(area, radiusX, radiusY, this->outputArea());
}

template <class HostT>
int BlurFilterBase<HostT>::absorbInput(FilterBase<HostT>* input) {
    auto* other = dynamic_cast<BlurFilterBase*>(input);
    if (!other || other == this || !this->sameKind(other)) return 0;
    if (other->passState != this->passState || other->thresholdEnabled || thresholdEnabled) return 0;
    if (orderX + other->orderX > 2 || orderY + other->orderY > 2) return 0;
    // Only an input that feeds this node alone can be spliced out.
    if (other->consumers.size() != 1 || other->consumers[0] != this) return 0;
    const float x = other->radiusX + radiusX;
    const float y = other->radiusY + radiusY;
    try {
        checkBlurRadii(x, y);
    } catch (const std::invalid_argument&) {
        return 0;  // a sum too large to render: both blurs stay
    }
    radiusX = x;
    radiusY = y;
    orderX += other->orderX;
    orderY += other->orderY;
    return 1;
}

template <class HostT>
bool BlurFilterBase<HostT>::sameOperation(const FilterBase<HostT>* other) const {
    const auto* o = dynamic_cast<const BlurFilterBase*>(other);
    return o && this->sameKind(other) && radiusX == o->radiusX && radiusY == o->radiusY &&
           threshold == o->threshold && orderX == o->orderX && orderY == o->orderY &&
           thresholdEnabled == o->thresholdEnabled;
}

template <class HostT>
int BlurFilterBase<HostT>::passThroughInput() const {
    return blurPassesThrough(radiusX, radiusY, orderX, orderY) ? 0 : -1;
}

template <class HostT>
void BlurFilterBase<HostT>::compileKernel(HostT&, GpuContext* context, const PixelFormat& format) {
    if (!context || !context->table) return;
    pairedTaps = OV::GPGPU::deviceQuery(*context, blurDeviceFormatCode(format.channelType)) > 0;
}

template <class HostT>
std::uint64_t BlurFilterBase<HostT>::extraMemory(GpuContext*, const Rect& area, const PixelFormat& format) const {
    if (this->passState != kBothPasses) return 0;
    return static_cast<std::uint64_t>(byteSize(area, format));
}

template <class HostT>
void BlurFilterBase<HostT>::runHorizontalKernel(HostT&, GpuImage* output, void* outputObject, void* const* inputs) {
    const std::vector<KernelArgument> args = blurKernelArguments(radiusX, orderX, pairedTaps);
    blur_detail::launchPassKernel(output, horizontalProgram, outputObject, inputs, 1, args);
}

template <class HostT>
void BlurFilterBase<HostT>::runVerticalKernel(HostT&, GpuImage* output, void* outputObject, void* const* inputs) {
    std::vector<KernelArgument> args = blurKernelArguments(radiusY, orderY, pairedTaps);
    if (thresholdEnabled) args.insert(args.end() - 1, KernelArgument{"thresh", 1, {threshold, 0, 0, 0}});
    blur_detail::launchPassKernel(output, this->program, outputObject, inputs, thresholdEnabled ? 2 : 1, args);
}

// ---- GaussianBlurFilter ----

template <class HostT>
GaussianBlurFilter<HostT>::GaussianBlurFilter(FilterBase<HostT>* input, const BlurRadius& radius, int orderX,
                                              int orderY)
    : BlurFilterBase<HostT>(input, radius, orderX, orderY) {}

template <class HostT>
void GaussianBlurFilter<HostT>::prepare(HostT&) {
    if (this->passState != kBothPasses || this->inputs.empty()) return;
    FilterBase<HostT>* input = this->inputs[0];
    auto horizontal = std::make_unique<GaussianBlurFilter>(input, BlurRadius{this->radiusX, 0.0f, this->threshold},
                                                           this->orderX, 0);
    try {
        // Room for the new link first, so that nothing below can fail half-way.
        horizontal->consumers.reserve(1);
        this->inputs.reserve(1);
        this->horizontalNode.reset(horizontal.get());
    } catch (...) {
        disconnectInputs<HostT>(horizontal.get());
        throw;
    }
    GaussianBlurFilter* h = horizontal.release();
    h->passState = kHorizontalPass;
    this->passState = kVerticalPass;
    this->radiusX = 0.0f;
    this->orderX = 0;
    disconnectInputs<HostT>(this);
    this->linkInput(h);
}

template <class HostT>
void GaussianBlurFilter<HostT>::processCPU(HostT& host, Layer& output, Layer* const* inputs) {
    using HT = HostTraits<HostT>;
    using LT = LayerTraits<Layer>;
    using blur_detail::kWhere;
    if (!inputs || !inputs[0]) throw OV::Exception(kWhere, "no input image");
    const Layer& input = *inputs[0];
    const std::uint64_t depth = LT::depth(output);
    if (depth != 8 && depth != 32)
        throw OV::Exception(kWhere, "no line filter for an output of depth " + std::to_string(depth));
    // No input pixels in reach (the horizontal pass of a split blur over an
    // empty area hands on an image without pixels): transparency.
    if (isEmpty(layerBounds(input))) {
        clearLayerOnWorkers(host, output);
        return;
    }
    if (LT::depth(input) != depth) throw OV::Exception(kWhere, "the input's depth differs from the output's");
    // Every channel is filtered alike, so any one order will do, but the
    // input's and the output's must be the same.
    int inOrder[4], outOrder[4];
    if (LT::permutation(input, inOrder) && LT::permutation(output, outOrder) &&
        !std::equal(inOrder, inOrder + 4, outOrder))
        throw OV::Exception(kWhere, "the input's channel order differs from the output's");
    const SampleType type = gaussLineSampleType(int(depth), layerWhiteValue(output));

    const RecursiveGaussCoefficients cx(this->orderX, this->radiusX);
    const RecursiveGaussCoefficients cy(this->orderY, this->radiusY);
    const Rect out = layerBounds(output);
    std::unique_ptr<Layer> view(HT::newLayer(host));
    borrowLayerArea(*view, input,
                    blur_detail::grownBounds(out, blur_detail::supportOf(this->radiusX),
                                             blur_detail::supportOf(this->radiusY)));
    const Rect viewBounds = layerBounds(*view);

    const BlurPassPlan plan = chooseBlurPasses(cx, cy);
    std::unique_ptr<Layer> intermediate;
    if (plan == BlurPassPlan::Both) {
        intermediate.reset(HT::newLayer(host));
        LT::allocateBitmapLike(*intermediate, *view, Rect{out.x0, viewBounds.y0, out.x1, viewBounds.y1});
        if (intermediate->image && LT::depth(*intermediate) != depth)
            throw OV::Exception(kWhere, "the intermediate image has another depth");
    }

    const IsaLevel level = recursiveGaussLevel();
    const BlurImage source = blur_detail::blurImageOf(*view, type);
    const BlurImage destination = blur_detail::blurImageOf(output, type);
    const std::int64_t width = rectWidth(out);

    BlurPass horizontal;
    horizontal.level = level;
    horizontal.type = type;
    horizontal.coefficients = &cx;
    horizontal.source = source;
    horizontal.destination = intermediate ? blur_detail::blurImageOf(*intermediate, type) : destination;
    horizontal.progressBase = 0;
    horizontal.progressTotal = rectHeight(horizontal.destination.bounds) + width;

    BlurPass vertical = horizontal;
    vertical.coefficients = &cy;
    vertical.source = intermediate ? horizontal.destination : source;
    vertical.destination = destination;
    vertical.progressBase = rectHeight(vertical.source.bounds);
    vertical.progressTotal = vertical.progressBase + width;

    if (plan != BlurPassPlan::VerticalOnly) blur_detail::runPassOnWorkers(host, horizontal, false);
    if (plan != BlurPassPlan::HorizontalOnly) blur_detail::runPassOnWorkers(host, vertical, true);
}

}  // namespace OV::Image
