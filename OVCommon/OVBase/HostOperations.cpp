// The adapter's operations with their defaults, parameter creation, frame
// setup, parameter changes, temporal queries and the rect helpers.
#include <sys/utsname.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/OVHost.h"
#include "platform/foundation/Thread.h"

namespace OV::Host::FxPlug {

using OV::Host::Param::ParamType;

void Host::showAbout() {}

bool Host::includeParameter(const ParamDesc&) { return true; }

// Builds a fresh parameter set and lets the effect declare into it. It then creates the host's
// parameters, keeping only those includeParameter accepts; by default that is all of them.
bool Host::createParameters() {
    std::unique_ptr<Parameters> params = newParameters();
    declareParameters(*params);
    return createHostParameters(apiManager, *params, filterObject,
                                [this](const ParamDesc& desc) { return includeParameter(desc); });
}

// Builds a new parameter set on each call to map the host's id to a declaration index; unknown
// ids, out-of-range indices and push buttons reach no handler.
void Host::parameterChanged(FxParamId id) {
    if (!handlesParameterChanges()) return;
    std::unique_ptr<Parameters> params = newParameters();
    declareParameters(*params);
    const std::int64_t index = params->parameterIndexForId(id);
    if (index < 0 || index >= params->count()) return;
    if (params->descriptor(static_cast<int>(index)).type == ParamType::PushButton) return;
    onParameterChanged(*params, static_cast<int>(index));
}

bool Host::finishInitialSetup() {
    // Runs only for effects that handle changes, and only on the main thread; either way the
    // answer is true.
    if (!handlesParameterChanges() || !Foundation::isMainThread()) return true;
    std::unique_ptr<Parameters> params = newParameters();
    declareParameters(*params);
    // Passes -1, which no declared parameter has as its index.
    onParameterChanged(*params, -1);
    return true;
}

void frameSetupAnswer(const char* release, const HostImageInfo& input, bool& hardware, bool& software) {
    // A lexical compare of the kernel release with "14.0": "13.6.0" counts as old and "23.1.0"
    // does not; a null release is never old.
    const bool oldSystem = release && std::strcmp(release, "14.0") < 0;
    hardware = oldSystem && (input.width > 4096 || input.height > 4096);
    // Exactly one flag is set. Example: a 5000 by 2000 input on release "13.6.0" asks for
    // hardware; the same input on "23.1.0" asks for software.
    software = !hardware;
}

void Host::frameSetup(bool& hardware, bool& software, const HostRenderInfo&, const HostImageInfo& input) {
    // An unreadable release never asks for hardware.
    struct utsname names {};
    frameSetupAnswer(::uname(&names) == 0 ? names.release : nullptr, input, hardware, software);
}

void Host::frameSetupDefaultInput(bool& hardware, bool& software, const HostRenderInfo& info) {
    // A stock 1920 by 1080 input; neither side exceeds 4096, so the default frameSetup answers
    // software here.
    HostImageInfo stock;
    stock.width = 1920;
    stock.height = 1080;
    stock.depth = 32;
    stock.word3 = 4;
    stock.imageKind = 2;
    stock.word7 = 1;
    stock.word8 = 1.0;
    frameSetup(hardware, software, info, stock);
}

std::uint64_t imageParameterIndex(const Parameters& params, FxParamId id) {
    // Id 0 maps to 0. Image-reference parameters are numbered from 2 in declaration order: with
    // declarations Float, Image id 7, Image id 9, id 9 maps to 3. An id matching none of them
    // throws.
    if (id == 0) return 0;
    std::uint64_t index = 2;
    for (int i = 0; i < params.count(); ++i) {
        if (params.descriptor(i).type != ParamType::ImageReference) continue;
        if (params.parameterIdForIndex(i) == id) return index;
        ++index;
    }
    throw std::invalid_argument("Invalid layer parameter");
}

namespace {

// The frames the effect needs at time for every image, and the index of the one asked about.
FrameList temporalFrames(Host& host, FxParamId id, double time, std::uint64_t& layerIndex) {
    std::unique_ptr<Parameters> params = host.newParameters();
    host.declareParameters(*params);
    params->setTime(time);
    // A region far larger than any frame, so the effect's region-of-interest code does not cut the
    // requests down.
    const Rect everywhere{-100000, -100000, 100000, 100000};
    FrameRequestList requests;
    // The returned rect is not used; only the requests it fills matter.
    host.inputRegionOfInterest(*params, everywhere, everywhere, requests);
    FrameList frames;
    host.requiredInputFrames(*params, requests, frames);
    // Computed after the frames, so an unknown id throws only once the effect has been asked.
    layerIndex = imageParameterIndex(*params, id);
    return frames;
}

}  // namespace

std::uint64_t Host::temporalSampleCount(double time, FxParamId imageParameterId) {
    std::uint64_t layer = 0;
    const FrameList frames = temporalFrames(*this, imageParameterId, time, layer);
    std::uint64_t count = 0;
    // With the default inputRegionOfInterest, which adds no requests, the frame list is empty and
    // this count is 0.
    for (const FrameEntry& f : frames) count += f.layerIndex == layer ? 1 : 0;
    return count;
}

void Host::temporalSampleTimes(std::vector<double>& times, FxParamId imageParameterId, double time) {
    std::uint64_t layer = 0;
    const FrameList frames = temporalFrames(*this, imageParameterId, time, layer);
    // Times are absolute, time plus each frame's offset, and are appended without clearing times.
    for (const FrameEntry& f : frames)
        if (f.layerIndex == layer) times.push_back(time + f.timeOffset);
}

// Bound to this host; each caller declares into a fresh set, so state put on one set is not seen
// by the next.
std::unique_ptr<Parameters> Host::newParameters() { return std::make_unique<Parameters>(*this); }

std::unique_ptr<Parameters> Host::copyParameters(const Parameters& other) {
    return std::make_unique<Parameters>(other);
}

void Host::declareParameters(Parameters&) {}
void Host::preRenderFirst(Parameters&, const Rect&) {}
void Host::preRenderSecond(Parameters&, const Rect&) {}
void Host::renderLayers(Parameters&, Layer&, Layer&, Layer&, std::span<Layer* const>) {}

// Both pre-render hooks get the output bounds and run before renderLayers, in this order.
void Host::renderWithHooks(Parameters& params, Layer& input, Layer& output, Layer& extra,
                           std::span<Layer* const> imageLayers) {
    preRenderFirst(params, output.bounds);
    preRenderSecond(params, output.bounds);
    renderLayers(params, input, output, extra, imageLayers);
}

void Host::reservedHostHook() {}

// Default: needs exactly the output bounds and requests no extra frames.
Rect Host::inputRegionOfInterest(Parameters&, const Rect& outputBounds, const Rect&, FrameRequestList&) {
    return outputBounds;
}

TimeRange Host::passThroughRange(const TimeRange& range) { return range; }

void Host::requiredInputFrames(Parameters&, const FrameRequestList& requests, FrameList& frames) {
    // One frame per request, at offset 0.0, appended to whatever frames already holds.
    for (const FrameRequest& r : requests) frames.push_back(FrameEntry{r.layerIndex, r.word1, r.word2, 0.0});
}

const char* Host::vendorIdentifier() { return "com.orvane"; }
const char* Host::vendorName() { return "Orvane"; }
const char* Host::pluginName() { return nullptr; }
const char* Host::pluginDescription() { return nullptr; }
const char* Host::pluginVersion() { return nullptr; }
void Host::fillWordPair(WordPair&) {}
int Host::reservedFlagA() { return 0; }
const char* Host::nameSuffix() { return "_FX3"; }
bool Host::usesGpu() { return false; }
bool Host::reservedFlagB() { return false; }
bool Host::reservedFlagC() { return true; }
bool Host::supportsR4Formats() { return false; }
void Host::defaultSize(int&, int&) {}
// False here makes parameterChanged and finishInitialSetup return without calling
// onParameterChanged.
bool Host::handlesParameterChanges() { return false; }
void Host::onParameterChanged(Parameters&, int) {}

void Host::qualityScale(std::uint64_t& quality, float& factor) const {
    quality = renderInfo.quality;
    // Quality 0 scales by 0.25, 1 by 0.75, and any other value by 1.0.
    factor = quality == 0 ? 0.25f : quality == 1 ? 0.75f : 1.0f;
}

// ---- rect helpers ----

Rect boundingRect(const Rect& a, const Rect& b) {
    // A rect whose x0 is not below x1, or whose y0 is not below y1, has no area. The other rect is
    // then returned as is, so two empty rects give b.
    const auto empty = [](const Rect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; };
    if (empty(a)) return b;
    if (empty(b)) return a;
    // Takes the smallest top-left and the largest bottom-right corners of the two rects.
    return Rect{a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
                a.y1 > b.y1 ? a.y1 : b.y1};
}

bool rectContains(const Rect& a, const Rect& b) { return overlapRect(a, b) == b; }

namespace {

std::int32_t scaleCoordinate(std::int32_t v, float f) {
    // Scaled in float, which holds integers exactly only up to 2^24, so larger coordinates may
    // round before the cast truncates toward zero: 3 * 0.75 = 2.25 gives 2, and -3 * 0.75 gives
    // -2.
    const float x = static_cast<float>(v) * f;
    if (std::isnan(x)) return 0;
    // 2^31 as a float is the first value past INT32_MAX, so results that large clamp to the limits
    // instead of overflowing the cast.
    if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    // Adding as unsigned wraps modulo 2^32 instead of overflowing as signed: INT32_MAX + 1 gives
    // INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

Rect scaleRect(const Rect& r, float f) {
    return Rect{scaleCoordinate(r.x0, f), scaleCoordinate(r.y0, f), scaleCoordinate(r.x1, f),
                scaleCoordinate(r.y1, f)};
}

Rect offsetRect(const Rect& r, std::int32_t dx, std::int32_t dy) {
    return Rect{wrapAdd(r.x0, dx), wrapAdd(r.y0, dy), wrapAdd(r.x1, dx), wrapAdd(r.y1, dy)};
}

}  // namespace OV::Host::FxPlug
