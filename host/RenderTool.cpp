#include "host/RenderTool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/HostBitmap.h"
#include "host/PluginModule.h"
#include "host/PngIO.h"
#include "host/ReferenceHost.h"
#include "host/TestCard.h"
#include "host/TextureFrames.h"
#include "platform/foundation/Log.h"

#ifndef VEXEL_DEFAULT_MODULE
#define VEXEL_DEFAULT_MODULE "Vexel.so"
#endif

namespace RefHost {

const char* const kRenderUsage =
    "usage: vexel-render [options] [INPUT.png]        no INPUT: the built-in test card (1280x720)\n"
    "  -o, --out DIR             output folder, created if missing (default: out)\n"
    "  -f, --frames A[-B]        frame range, inclusive (default: 0-47); frame number = host time\n"
    "  --set \"NAME=VALUE\"        a parameter by its name, e.g. --set \"Vexel Time=5\" --set \"Unmasked=on\"\n"
    "  --key \"NAME@FRAME=VALUE\"  a keyframe (floats interpolate linearly, toggles step)\n"
    "  --depth 8|32              processing depth (default 8)\n"
    "  --order rgba|argb         host channel order (default rgba)\n"
    "  --premultiplied           the input is premultiplied\n"
    "  --texture                 hand the plug-in OpenGL textures instead of bitmaps (Mesa, off-screen);\n"
    "                            the texture format decides the channel order, --order is ignored\n"
    "  --threads N               host cores (default: all)\n"
    "  --isa portable|sse2|ssse3|sse4.1   force an instruction-set build (default: the best)\n"
    "  --module PATH             the plug-in module (default: the one built with this tool)\n"
    "  --png-level 0-9           PNG compression: 1 (default) fast, 9 the smallest files, 0 none;\n"
    "                            the pixels are the same at every level\n"
    "  --checksums               print a checksum of each frame's pixels\n"
    "  -q, --quiet               no progress on the terminal\n"
    "  -h, --help                this text\n"
    "Parameters: \"Vexel Time\" (1-100, default 3), \"Random Vexel\" (0-100, default 0),\n"
    "\"Increase Vexely\" (on/off), \"Unmasked\" (on/off). A --key of a parameter overrides its --set.\n"
    "INPUT: at most 268435456 pixels (2^28, e.g. 16384x16384) and 65536 pixels on a side.\n"
    "Frames are written as DIR/vexel-NNNNNN.png (8-bit RGBA, straight alpha), compressed on every core\n"
    "while the next frames render.\n"
    "Exit status: 0 every frame written; 1 the plug-in failed a frame; 2 bad command line or input;\n"
    "3 an output could not be written: a frame or the output folder (a full disk, the file-size limit),\n"
    "or this text or the checksums (a standard output that is full, or that the tool was started without).\n"
    "SIGINT (Ctrl-C), SIGTERM or SIGHUP (the terminal closed) stops the run: the frames already written\n"
    "stay, no partial file is left, one line says how many frames were written, and the tool ends by that\n"
    "signal (a shell shows 130, 143 or 129). So does a closed standard output (a reader of --checksums that\n"
    "has gone, as in '| head -1'): the tool ends by SIGPIPE (141).\n";

namespace {

std::string trim(std::string s) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::int64_t parseInteger(const std::string& text, const std::string& what) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty()) throw UsageError(what + ": not a whole number: \"" + text + "\"");
    return v;
}

double parseNumber(const std::string& text, const std::string& what) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty() || !std::isfinite(v))
        throw UsageError(what + ": not a number: \"" + text + "\"");
    return v;
}

void parseFrames(const std::string& text, RenderOptions& o) {
    constexpr std::int64_t kLast = 999999;  // six digits in the file names
    const std::size_t dash = text.find('-', 1);
    o.firstFrame = parseInteger(text.substr(0, dash), "--frames");
    o.lastFrame = dash == std::string::npos ? o.firstFrame : parseInteger(text.substr(dash + 1), "--frames");
    if (o.firstFrame < 0 || o.lastFrame > kLast || o.lastFrame < o.firstFrame)
        throw UsageError("--frames: \"" + text + "\" is not a range A-B with 0 <= A <= B <= 999999");
}

std::uint32_t isaMask(const std::string& name) {
    if (name == "portable") return 0;
    if (name == "sse2") return 0x40;
    if (name == "ssse3") return 0x140;
    if (name == "sse4.1" || name == "sse41") return 0x540;
    throw UsageError("--isa: unknown build \"" + name + "\" (portable, sse2, ssse3 or sse4.1)");
}

}  // namespace

RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions o;
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        // "--name=value" or "--name value" for options that take a value.
        const auto takes = [&](const char* longName, const char* shortName = nullptr) {
            const std::string prefix = std::string(longName) + "=";
            if (a.rfind(prefix, 0) == 0) {
                value = a.substr(prefix.size());
                return true;
            }
            if (a != longName && !(shortName && a == shortName)) return false;
            if (i + 1 >= args.size()) throw UsageError(a + ": missing value");
            value = args[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--premultiplied") {
            o.premultiplied = true;
        } else if (a == "--texture") {
            o.texture = true;
        } else if (a == "--checksums") {
            o.checksums = true;
        } else if (takes("--out", "-o")) {
            if (value.empty()) throw UsageError("--out: empty folder name");
            o.outDir = value;
        } else if (takes("--frames", "-f")) {
            parseFrames(value, o);
        } else if (takes("--set")) {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos) throw UsageError("--set: expected \"NAME=VALUE\", got \"" + value + "\"");
            o.settings.push_back({trim(value.substr(0, eq)), trim(value.substr(eq + 1))});
        } else if (takes("--key")) {
            const std::size_t at = value.find('@'), eq = value.find('=', at == std::string::npos ? 0 : at);
            if (at == std::string::npos || eq == std::string::npos)
                throw UsageError("--key: expected \"NAME@FRAME=VALUE\", got \"" + value + "\"");
            o.keyframes.push_back({trim(value.substr(0, at)),
                                   parseNumber(trim(value.substr(at + 1, eq - at - 1)), "--key frame"),
                                   trim(value.substr(eq + 1))});
        } else if (takes("--depth")) {
            if (value != "8" && value != "32") throw UsageError("--depth: must be 8 or 32, got \"" + value + "\"");
            o.depth = value == "8" ? 8 : 32;
        } else if (takes("--order")) {
            if (value != "rgba" && value != "argb")
                throw UsageError("--order: must be rgba or argb, got \"" + value + "\"");
            o.argb = value == "argb";
        } else if (takes("--threads")) {
            const std::int64_t n = parseInteger(value, "--threads");
            if (n < 1 || n > 1024) throw UsageError("--threads: must be between 1 and 1024");
            o.threads = static_cast<std::uint32_t>(n);
        } else if (takes("--isa")) {
            o.cpuMask = isaMask(value);
        } else if (takes("--png-level")) {
            if (value.size() != 1 || value[0] < '0' || value[0] > '0' + kMaxPngLevel)
                throw UsageError("--png-level: must be a whole number from 0 to 9, got \"" + value + "\"");
            o.pngLevel = value[0] - '0';
        } else if (takes("--module")) {
            if (value.empty()) throw UsageError("--module: empty file name");
            o.module = value;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option \"" + a + "\"");
        } else {
            if (haveInput) throw UsageError("more than one input file (\"" + o.input + "\", \"" + a + "\")");
            o.input = a;
            haveInput = true;
        }
    }
    return o;
}

std::string frameFileName(std::int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "vexel-%06lld.png", static_cast<long long>(frame));
    return name;
}

void PixelChecksum::add(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t h = h_;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ULL;
    }
    h_ = h;
}

std::string PixelChecksum::hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
    return text;
}

std::string pixelChecksum(std::span<const std::uint8_t> pixels) {
    PixelChecksum sum;
    sum.add(pixels.data(), pixels.size());
    return sum.hex();
}

namespace {

std::string defaultModulePath() {
    if (const char* env = std::getenv("VEXEL_MODULE"); env && *env) return env;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path().parent_path() / "plugin" / "Vexel.so";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return VEXEL_DEFAULT_MODULE;
}

// Host parameters by name (any case).
FxParamId parameterId(ParameterStore& store, const std::string& name) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string known;
    for (FxParamId id : store.ids()) {
        const auto p = store.parameter(id);
        if (!p || p->kind == ParamKind::HelpButton || p->kind == ParamKind::PushButton) continue;
        if (lower(p->name) == lower(name)) return id;
        known += (known.empty() ? "\"" : ", \"") + p->name + "\"";
    }
    throw UsageError("unknown parameter \"" + name + "\" (the effect has " + known + ")");
}

double parameterValue(const HostParameter& p, const std::string& text) {
    const std::string what = "parameter \"" + p.name + "\"";
    if (p.kind == ParamKind::Toggle) {
        std::string v = text;
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v == "on" || v == "true" || v == "yes" || v == "1") return 1;
        if (v == "off" || v == "false" || v == "no" || v == "0") return 0;
        throw UsageError(what + ": expected on or off, got \"" + text + "\"");
    }
    const double v = parseNumber(text, what);
    if (p.parameterMin < p.parameterMax && (v < p.parameterMin || v > p.parameterMax)) {
        char range[96];
        std::snprintf(range, sizeof range, " is outside %g to %g", p.parameterMin, p.parameterMax);
        throw UsageError(what + ": " + text + range);
    }
    return v;
}

// A cleared host bitmap in the chosen depth and channel order.
FxRef<HostBitmap> clearBitmap(std::uint32_t width, std::uint32_t height, const RenderOptions& o, bool premultiplied) {
    BitmapSpec spec;
    spec.width = width;
    spec.height = height;
    spec.depth = o.depth;
    spec.channelOrder = o.argb ? 2 : 0;  // what an unidentified host's words mean
    spec.premultiplied = premultiplied;
    spec.origin = kFxImageOriginTopLeft;
    FxRef<HostBitmap> bitmap = HostBitmap::make(spec);
    if (!bitmap) throw std::runtime_error("the host cannot make a bitmap of this size");
    return bitmap;
}

// The image as a host bitmap in the chosen depth and channel order.
FxRef<HostBitmap> hostBitmap(const RgbaImage& image, const RenderOptions& o, bool premultiplied) {
    FxRef<HostBitmap> bitmap = clearBitmap(image.width, image.height, o, premultiplied);
    static constexpr int kRgba[4] = {0, 1, 2, 3}, kArgb[4] = {3, 0, 1, 2};  // memory position -> RGBA index
    const int* from = o.argb ? kArgb : kRgba;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = bitmap->row(y);
        const std::uint8_t* src = &image.pixels[std::size_t(y) * image.width * 4];
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t v = src[x * 4 + from[c]];
                if (o.depth == 8) {
                    row[x * 4 + c] = v;
                } else {
                    const float f = static_cast<float>(v) / 255.0f;
                    std::memcpy(row + (std::size_t(x) * 4 + c) * 4, &f, 4);
                }
            }
    }
    return bitmap;
}

std::uint8_t toByte(float f) {
    if (!(f > 0.0f)) return 0;  // NaN too
    if (f >= 1.0f) return 255;
    return static_cast<std::uint8_t>(f * 255.0f + 0.5f);
}

// Row y of an output bitmap as R, G, B, A bytes: the bitmap's own row when
// it holds just that, else converted into `row` (width x 4 bytes).
const std::uint8_t* rgbaRow(const HostBitmap& bitmap, std::uint32_t y, const RenderOptions& o, std::uint8_t* row) {
    const std::uint8_t* from = bitmap.row(y);
    if (o.depth == 8 && !o.argb) return from;
    static constexpr int kRgba[4] = {0, 1, 2, 3}, kArgb[4] = {3, 0, 1, 2};
    const int* position = o.argb ? kArgb : kRgba;
    for (std::uint64_t x = 0; x < bitmap.width(); ++x)
        for (int c = 0; c < 4; ++c) {
            std::uint8_t v;
            if (o.depth == 8) {
                v = from[x * 4 + c];
            } else {
                float f;
                std::memcpy(&f, from + (x * 4 + c) * 4, 4);
                v = toByte(f);
            }
            row[x * 4 + position[c]] = v;
        }
    return row;
}

// R, G, B, A samples, row 0 first: bytes at depth 8, floats at 32.
std::vector<std::uint8_t> textureSamples(const RgbaImage& image, std::uint64_t depth) {
    if (depth == 8) return {image.pixels.begin(), image.pixels.end()};
    std::vector<std::uint8_t> samples(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const float f = static_cast<float>(image.pixels[i]) / 255.0f;
        std::memcpy(&samples[i * 4], &f, 4);
    }
    return samples;
}

// Row y of texture samples (R, G, B, A; bytes at depth 8, floats at 32) as bytes.
const std::uint8_t* rgbaRow(const std::vector<std::uint8_t>& samples, std::uint32_t width, std::uint32_t y,
                            std::uint64_t depth, std::uint8_t* row) {
    const std::size_t rowSamples = std::size_t(width) * 4;
    if (depth == 8) return &samples[y * rowSamples];
    for (std::size_t i = 0; i < rowSamples; ++i) {
        float f;
        std::memcpy(&f, &samples[(y * rowSamples + i) * 4], 4);
        row[i] = toByte(f);
    }
    return row;
}

// Cleared output bitmaps for the frames to come. A block fresh from the
// system costs a page fault per 4 KB the first time it is written, which at
// 1280x720 took longer than the effect itself; a recycled bitmap is cleared
// on the encoding thread that gives it back.
class BitmapPool {
public:
    BitmapPool(std::uint32_t width, std::uint32_t height, const RenderOptions& o)
        : width_(width), height_(height), o_(o) {}

    FxRef<HostBitmap> take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                FxRef<HostBitmap> b = std::move(free_.back());
                free_.pop_back();
                return b;
            }
        }
        return clearBitmap(width_, height_, o_, false);
    }

    void give(FxRef<HostBitmap> bitmap) {
        if (bitmap->retainCount() != 1) return;  // still held elsewhere: not ours to reuse
        for (std::uint64_t y = 0; y < bitmap->height(); ++y) std::memset(bitmap->row(y), 0, bitmap->packedRowBytes());
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(bitmap));
    }

private:
    std::uint32_t width_, height_;
    const RenderOptions& o_;
    std::mutex mutex_;
    std::vector<FxRef<HostBitmap>> free_;
};

// A rendered frame as the host holds it: its RGBA bytes are made on an
// encoding thread, off the rendering one.
struct RenderedFrame {
    FxRef<HostBitmap> bitmap;           // through host bitmaps
    std::vector<std::uint8_t> samples;  // through textures
    std::uint32_t width = 0, height = 0;

    // Row y as R, G, B, A bytes; `row` holds width x 4 bytes for a conversion.
    const std::uint8_t* rgbaRow(std::uint32_t y, const RenderOptions& o, std::uint8_t* row) const {
        return bitmap ? RefHost::rgbaRow(*bitmap, y, o, row) : RefHost::rgbaRow(samples, width, y, o.depth, row);
    }
};

// One frame's pixels: through host bitmaps or host textures. The input is
// decoded and handed over once, for every frame.
class FrameRenderer {
public:
    FrameRenderer(const RgbaImage& source, const RenderOptions& o) : o_(o), width_(source.width), height_(source.height) {
        if (o.texture) {
            TextureSpec in;
            in.width = source.width;
            in.height = source.height;
            in.depth = o.depth;
            in.origin = kFxImageOriginTopLeft;
            in.premultiplied = o.premultiplied;
            TextureSpec out = in;
            out.premultiplied = false;
            textures_ = std::make_unique<TextureFrames>(in, out);
            const std::vector<std::uint8_t> samples = textureSamples(source, o.depth);
            textures_->setInput(samples.data());
        } else {
            input_ = hostBitmap(source, o, o.premultiplied);
            outputs_ = std::make_shared<BitmapPool>(source.width, source.height, o);
        }
    }

    // Where output bitmaps go back once encoded (null with textures).
    const std::shared_ptr<BitmapPool>& outputs() const { return outputs_; }

    // False when the plug-in answers NO.
    bool render(FxFilter& filter, const FxRenderInfo& info, RenderedFrame& result) {
        result.width = width_;
        result.height = height_;
        if (textures_) {
            textures_->clearOutput();
            if (!textures_->render(filter, info)) return false;
            result.samples.resize(std::size_t(width_) * height_ * 4 * (o_.depth / 8));
            textures_->output(result.samples.data());
            return true;
        }
        result.bitmap = outputs_->take();
        return filter.renderOutput(result.bitmap.get(), input_.get(), info);
    }

private:
    const RenderOptions& o_;
    std::uint32_t width_, height_;
    std::unique_ptr<TextureFrames> textures_;
    FxRef<HostBitmap> input_;
    std::shared_ptr<BitmapPool> outputs_;
};

}  // namespace

namespace {

// Prints the plug-in's log lines of one frame with the tool's name and the
// frame number (after a line feed that ends a progress line first); answers
// the line count. The plug-in logs through the platform's sink, which the tool
// shares, so nothing else written to stderr (a crash report) is held back.
int printPluginLog(const Foundation::LogCapture& capture, std::ostream& err, const std::string& prefix,
                   bool endProgressLine) {
    const std::vector<std::string> lines = capture.lines();
    if (!lines.empty() && endProgressLine) err << "\n";
    for (const std::string& line : lines) err << prefix << line << "\n";
    return static_cast<int>(lines.size());
}

// The folders --out makes, deepest first, so that a run that writes no
// frame can take them away again.
std::vector<std::filesystem::path> foldersToMake(const std::string& outDir) {
    std::vector<std::filesystem::path> made;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::path(outDir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    for (; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) made.push_back(p);
    return made;
}

void removeEmptyFolders(const std::vector<std::filesystem::path>& made) {
    std::error_code ec;
    for (const auto& p : made) std::filesystem::remove(p, ec);  // only an empty folder goes
}

// Output that could not be written: its own exit status.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kExitFrameFailed = 1, kExitBadInput = 2, kExitWriteFailed = 3;

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

// Stops the run; the first stop is the one to end by. Safe in a signal handler.
void noteStop(int signal) {
    int none = 0;
    caughtSignal.compare_exchange_strong(none, signal);
}

// Standard output refused `what` with `error`. Its reader gone, the run stops
// as SIGPIPE does (SIGPIPE may be ignored, and then only the write's error
// tells): 128 + SIGPIPE. Any other failure is said in one line: status 3.
int outputFailure(int error, const char* what, std::ostream& err, bool terminal) {
    if (error == EPIPE) {
        noteStop(SIGPIPE);
        return 128 + SIGPIPE;
    }
    if (terminal) err << "\n";
    err << "vexel-render: cannot write " << what << " to standard output: "
        << std::error_code(error, std::generic_category()).message() << "\n";
    return kExitWriteFailed;
}

// A frame on its way to its file: encoded into a temporary file on its own
// thread while the next frames render, put in place in frame order.
struct EncodedFrame {
    PendingPng file;
    std::string checksum;  // with --checksums
};

EncodedFrame encodeFrame(RenderedFrame& rendered, const RenderOptions& o, const std::string& path,
                         BitmapPool* outputs) {
    std::vector<std::uint8_t> row(std::size_t(rendered.width) * 4);  // for a row that needs converting
    EncodedFrame e;
    // A pass of its own, so that the checksum tells what was rendered
    // whatever the encoder does with the rows.
    if (o.checksums) {
        PixelChecksum sum;
        for (std::uint32_t y = 0; y < rendered.height; ++y) sum.add(rendered.rgbaRow(y, o, row.data()), row.size());
        e.checksum = sum.hex();
    }
    e.file = encodePng(
        path, rendered.width, rendered.height,
        [&](std::uint32_t y) { return stopSignal() ? nullptr : rendered.rgbaRow(y, o, row.data()); }, o.pngLevel);
    if (outputs && rendered.bitmap) outputs->give(std::move(rendered.bitmap));
    return e;
}

// Frames rendered and not yet written: as many as there are cores to encode
// them, fewer where their output bitmaps would pass 512 MiB (a 3840x2160
// float frame is 127 MiB), never fewer than one.
std::size_t framesInFlight(const RgbaImage& source, const RenderOptions& o) {
    constexpr std::uint64_t kBudget = std::uint64_t(512) << 20;
    const std::uint64_t pixels = std::uint64_t(source.width) * source.height;
    const std::uint64_t perFrame = pixels * 4 * (o.depth / 8);
    const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(kBudget / perFrame, 1, cores));
}

// Frames on their way to their files, oldest first, put in place strictly in
// frame order. A frame that cannot be written ends the run: the frames after
// it are dropped and leave no file, as if never rendered. So does a stop
// signal, for every frame not yet in place.
class FramesInFlight {
public:
    FramesInFlight(std::size_t limit, const RenderOptions& o, std::ostream& out, std::ostream& err, bool terminal)
        : limit_(limit), o_(o), out_(out), err_(err), terminal_(terminal) {}

    void add(std::int64_t frame, std::future<EncodedFrame> encoded) { frames_.push_back({frame, std::move(encoded)}); }

    // Puts in place the frames already encoded and, while the limit is
    // reached, waits for the oldest: answers whether another frame may be
    // rendered (not once a frame could not be written or a signal came).
    bool makeRoom() {
        while (!frames_.empty() && (frames_.size() >= limit_ || encoded(frames_.front())))
            if (!putOldestInPlace()) return false;
        return !writeFailed_ && !stopSignal();
    }

    // Waits for every frame and puts each in place; false as makeRoom.
    bool putAllInPlace() {
        while (!frames_.empty())
            if (!putOldestInPlace()) return false;
        return !writeFailed_ && !stopSignal();
    }

    // The frames not yet in place go, and their temporary files with them
    // (waiting for their encoders, which stop at their next row on a signal).
    void drop() { frames_.clear(); }

    std::int64_t written() const { return written_; }
    bool writeFailed() const { return writeFailed_; }

private:
    struct Frame {
        std::int64_t number;
        std::future<EncodedFrame> encoded;  // its destructor waits for the thread
    };

    static bool encoded(const Frame& f) {
        return f.encoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    bool putOldestInPlace() {
        const std::int64_t frame = frames_.front().number;
        try {
            EncodedFrame e = frames_.front().encoded.get();
            frames_.pop_front();
            if (stopSignal()) {
                drop();
                return false;
            }
            e.file.commit();
            ++written_;
            // A line at a time: a reader sees each frame as it lands, and
            // one that has gone is noticed at the next frame.
            if (o_.checksums && !(out_ << frameFileName(frame) << " " << e.checksum << "\n" << std::flush))
                return outputFailed(errno);
            return true;
        } catch (const std::exception& e) {
            drop();
            if (stopSignal()) return false;  // an encoder the signal stopped: nothing to report
            if (terminal_) err_ << "\n";
            err_ << "vexel-render: frame " << frame << ": " << e.what() << "\n";
            writeFailed_ = true;
            return false;
        }
    }

    // Checksums that cannot be written end the run, as a frame that cannot
    // be written would (or as SIGPIPE, their reader gone).
    bool outputFailed(int error) {
        writeFailed_ = outputFailure(error, "the checksums", err_, terminal_) == kExitWriteFailed;
        drop();
        return false;
    }

    std::size_t limit_;
    const RenderOptions& o_;
    std::ostream &out_, &err_;
    bool terminal_;
    std::deque<Frame> frames_;
    std::int64_t written_ = 0;
    bool writeFailed_ = false;
};

// "wrote N frames to DIR/ (FIRST ... LAST)"
std::string framesWritten(std::int64_t count, const RenderOptions& o) {
    if (count == 0) return "wrote no frame";
    return "wrote " + std::to_string(count) + " frame" + (count == 1 ? "" : "s") + " to " + o.outDir + "/ (" +
           frameFileName(o.firstFrame) + (count > 1 ? " ... " + frameFileName(o.firstFrame + count - 1) : "") + ")";
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}

void onStopSignal(int signal) { noteStop(signal); }

}  // namespace

void stopOnSignals() {
    for (const int signal : kStopSignals) {
        struct sigaction was {};
        // One ignored from the start (nohup, a shell's background job) stays so.
        if (::sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        struct sigaction stop {};
        stop.sa_handler = onStopSignal;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;  // writes and waits carry on; the run stops where it checks
        ::sigaction(signal, &stop, nullptr);
    }
    // Past the file-size limit a write would end the process (SIGXFSZ at its
    // default) with a temporary file left half-written; ignored, the write
    // fails (EFBIG) and the frame is refused as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

void holdStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number: fd itself, the lower ones being open by now.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

int stopSignal() { return caughtSignal.load(std::memory_order_relaxed); }

void endBySignal(int signal) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != onStopSignal) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int runVexelRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<void(ReferenceHost&)>& setUpHost) {
    RenderOptions o;
    try {
        o = parseRenderOptions(args);
    } catch (const UsageError& e) {
        err << "vexel-render: " << e.what() << "\nTry 'vexel-render --help'.\n";
        return kExitBadInput;
    }
    if (o.help) {
        // Flushed here: a help that cannot be written fails as other output does.
        if (out << kRenderUsage << std::flush) return 0;
        return outputFailure(errno, "the help", err, false);
    }
    // The plug-in reads its build choice when it first renders.
    if (o.cpuMask) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%x", *o.cpuMask);
        ::setenv("VEXEL_CPU_MASK", mask, 1);
    }

    try {
        const RgbaImage source = o.input.empty() ? testCard() : readPng(o.input);
        const std::string modulePath = o.module.empty() ? defaultModulePath() : o.module;
        PluginModule module(modulePath);

        ReferenceHost host;
        // A host hands out recycled frame buffers as they are; the poison
        // fill is for the tests.
        host.memory().setPoisonFill(false);
        if (o.threads) host.setNumberOfCores(*o.threads);
        if (setUpHost) setUpHost(host);
        int status = 0;
        {
            FxRef<FxFilter> filter = module.createFilter(&host);
            if (!filter) throw std::runtime_error("the plug-in refused to start");
            if (!filter->addParameters()) throw std::runtime_error("the plug-in could not create its parameters");
            ParameterStore& store = host.parameters();
            std::vector<FxParamId> setIds, warned;
            for (const auto& s : o.settings) {
                const FxParamId id = parameterId(store, s.name);
                store.setValue(id, 0, parameterValue(*store.parameter(id), s.value));
                setIds.push_back(id);
            }
            for (const auto& k : o.keyframes) {
                const FxParamId id = parameterId(store, k.name);
                store.setKeyframe(id, 0, k.frame, parameterValue(*store.parameter(id), k.value));
                const auto has = [id](const std::vector<FxParamId>& ids) {
                    return std::find(ids.begin(), ids.end(), id) != ids.end();
                };
                if (has(setIds) && !has(warned)) {
                    err << "vexel-render: warning: --key \"" << store.parameter(id)->name
                        << "\" overrides its --set value on every frame\n";
                    warned.push_back(id);
                }
            }

            FrameRenderer renderer(source, o);
            // Everything is checked: only now is anything written.
            const std::vector<std::filesystem::path> made = foldersToMake(o.outDir);
            std::error_code ec;
            std::filesystem::create_directories(o.outDir, ec);
            if (ec) throw WriteError("cannot create the folder " + o.outDir + ": " + ec.message());

            const bool terminal = !o.quiet && ::isatty(STDERR_FILENO);
            const std::int64_t count = o.lastFrame - o.firstFrame + 1;
            FramesInFlight inFlight(framesInFlight(source, o), o, out, err, terminal);
            try {
                for (std::int64_t frame = o.firstFrame; frame <= o.lastFrame; ++frame) {
                    // Room for this frame: the frames encoded by now go in
                    // place, and a full queue waits for its oldest.
                    if (!inFlight.makeRoom()) break;
                    if (terminal)
                        err << "\rvexel-render: frame " << frame << " (" << (frame - o.firstFrame + 1) << " of "
                            << count << ")" << std::flush;
                    FxRenderInfo info;
                    info.time = static_cast<double>(frame);
                    info.quality = 2;
                    RenderedFrame result;
                    const std::string prefix = "vexel-render: frame " + std::to_string(frame) + ": ";
                    bool rendered = false;
                    std::exception_ptr thrown;
                    {
                        Foundation::LogCapture pluginLog;
                        try {
                            rendered = renderer.render(*filter, info, result);
                        } catch (...) {
                            thrown = std::current_exception();
                        }
                        // What this frame says follows every earlier frame's
                        // outcome; after an earlier frame that could not be
                        // written, this one counts as never rendered.
                        if ((thrown || !rendered || !pluginLog.lines().empty()) && !inFlight.putAllInPlace()) break;
                        if (printPluginLog(pluginLog, err, prefix, terminal) == 0 && terminal && !rendered && !thrown)
                            err << "\n";
                    }
                    if (thrown) std::rethrow_exception(thrown);
                    if (!rendered) {
                        err << "vexel-render: frame " << frame << " failed\n";
                        status = kExitFrameFailed;
                        break;
                    }
                    const std::string path = (std::filesystem::path(o.outDir) / frameFileName(frame)).string();
                    inFlight.add(frame, std::async(std::launch::async,
                                                   [&o, path, outputs = renderer.outputs(),
                                                    r = std::move(result)]() mutable {
                                                       return encodeFrame(r, o, path, outputs.get());
                                                   }));
                }
                if (status == 0) inFlight.putAllInPlace();
                if (inFlight.writeFailed()) status = kExitWriteFailed;
            } catch (...) {
                inFlight.drop();
                if (inFlight.written() == 0) removeEmptyFolders(made);
                throw;
            }
            inFlight.drop();
            const std::int64_t written = inFlight.written();
            if (written == 0) removeEmptyFolders(made);
            if (const int signal = stopSignal()) {
                if (terminal) err << "\n";
                err << "vexel-render: stopped by " << signalName(signal)
                    << (signal == SIGPIPE ? " (its output was closed)" : "") << "; " << framesWritten(written, o)
                    << "\n";
                return 128 + signal;
            }
            if (terminal && status == 0) err << "\n";
            if (status == 0 && !o.quiet) err << "vexel-render: " << framesWritten(count, o) << "\n";
        }
        return status;
    } catch (const WriteError& e) {
        err << "vexel-render: " << e.what() << "\n";
        return kExitWriteFailed;
    } catch (const std::exception& e) {
        err << "vexel-render: " << e.what() << "\n";
        return kExitBadInput;
    }
}

}  // namespace RefHost
