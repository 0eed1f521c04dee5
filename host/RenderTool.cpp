#include "host/RenderTool.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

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
    "  --checksums               print a checksum of each frame's pixels\n"
    "  -q, --quiet               no progress on the terminal\n"
    "  -h, --help                this text\n"
    "Parameters: \"Vexel Time\" (1-100, default 3), \"Random Vexel\" (0-100, default 0),\n"
    "\"Increase Vexely\" (on/off), \"Unmasked\" (on/off). A --key of a parameter overrides its --set.\n"
    "INPUT: at most 268435456 pixels (2^28, e.g. 16384x16384) and 65536 pixels on a side.\n"
    "Frames are written as DIR/vexel-NNNNNN.png (8-bit RGBA, straight alpha).\n"
    "Exit status: 0 every frame written; 1 the plug-in failed a frame; 2 bad command line or input;\n"
    "3 an output frame or the output folder could not be written.\n";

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
        } else if (takes("--module")) {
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

std::string pixelChecksum(const std::vector<std::uint8_t>& pixels) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : pixels) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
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

// The image as a host bitmap in the chosen depth and channel order.
FxRef<HostBitmap> hostBitmap(const RgbaImage& image, const RenderOptions& o, bool premultiplied) {
    BitmapSpec spec;
    spec.width = image.width;
    spec.height = image.height;
    spec.depth = o.depth;
    spec.channelOrder = o.argb ? 2 : 0;  // what an unidentified host's words mean
    spec.premultiplied = premultiplied;
    spec.origin = kFxImageOriginTopLeft;
    FxRef<HostBitmap> bitmap = HostBitmap::make(spec);
    if (!bitmap) throw std::runtime_error("the host cannot make a bitmap of this size");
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

RgbaImage rgbaImage(const HostBitmap& bitmap, const RenderOptions& o) {
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(bitmap.width());
    image.height = static_cast<std::uint32_t>(bitmap.height());
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    static constexpr int kRgba[4] = {0, 1, 2, 3}, kArgb[4] = {3, 0, 1, 2};
    const int* from = o.argb ? kArgb : kRgba;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = bitmap.row(y);
        std::uint8_t* dst = &image.pixels[std::size_t(y) * image.width * 4];
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 4; ++c) {
                std::uint8_t v;
                if (o.depth == 8) {
                    v = row[x * 4 + c];
                } else {
                    float f;
                    std::memcpy(&f, row + (std::size_t(x) * 4 + c) * 4, 4);
                    v = toByte(f);
                }
                dst[x * 4 + from[c]] = v;
            }
    }
    return image;
}

// R, G, B, A samples, row 0 first: bytes at depth 8, floats at 32.
std::vector<std::uint8_t> textureSamples(const RgbaImage& image, std::uint64_t depth) {
    if (depth == 8) return image.pixels;
    std::vector<std::uint8_t> samples(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const float f = static_cast<float>(image.pixels[i]) / 255.0f;
        std::memcpy(&samples[i * 4], &f, 4);
    }
    return samples;
}

RgbaImage fromTextureSamples(const std::vector<std::uint8_t>& samples, std::uint32_t width, std::uint32_t height,
                             std::uint64_t depth) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (depth == 8) {
            image.pixels[i] = samples[i];
        } else {
            float f;
            std::memcpy(&f, &samples[i * 4], 4);
            image.pixels[i] = toByte(f);
        }
    }
    return image;
}

// One frame's pixels: through host bitmaps or host textures.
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
            blank_.width = source.width;
            blank_.height = source.height;
            blank_.pixels.assign(source.pixels.size(), 0);
        }
    }

    // False when the plug-in answers NO.
    bool render(FxFilter& filter, const FxRenderInfo& info, RgbaImage& result) {
        if (textures_) {
            textures_->clearOutput();
            if (!textures_->render(filter, info)) return false;
            std::vector<std::uint8_t> samples(std::size_t(width_) * height_ * 4 * (o_.depth / 8));
            textures_->output(samples.data());
            result = fromTextureSamples(samples, width_, height_, o_.depth);
            return true;
        }
        const FxRef<HostBitmap> output = hostBitmap(blank_, o_, false);
        if (!filter.renderOutput(output.get(), input_.get(), info)) return false;
        result = rgbaImage(*output, o_);
        return true;
    }

private:
    const RenderOptions& o_;
    std::uint32_t width_, height_;
    std::unique_ptr<TextureFrames> textures_;
    FxRef<HostBitmap> input_;
    RgbaImage blank_;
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

}  // namespace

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
        out << kRenderUsage;
        return 0;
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
            std::int64_t written = 0;
            try {
                for (std::int64_t frame = o.firstFrame; frame <= o.lastFrame; ++frame) {
                    if (terminal)
                        err << "\rvexel-render: frame " << frame << " (" << (frame - o.firstFrame + 1) << " of "
                            << count << ")" << std::flush;
                    FxRenderInfo info;
                    info.time = static_cast<double>(frame);
                    info.quality = 2;
                    RgbaImage result;
                    const std::string prefix = "vexel-render: frame " + std::to_string(frame) + ": ";
                    bool rendered = false;
                    {
                        Foundation::LogCapture pluginLog;
                        try {
                            rendered = renderer.render(*filter, info, result);
                        } catch (...) {
                            printPluginLog(pluginLog, err, prefix, terminal);
                            throw;
                        }
                        if (printPluginLog(pluginLog, err, prefix, terminal) == 0 && terminal && !rendered) err << "\n";
                    }
                    if (!rendered) {
                        err << "vexel-render: frame " << frame << " failed\n";
                        status = kExitFrameFailed;
                        break;
                    }
                    const std::string name = frameFileName(frame);
                    try {
                        writePng((std::filesystem::path(o.outDir) / name).string(), result);
                    } catch (const std::exception& e) {
                        if (terminal) err << "\n";
                        err << prefix << e.what() << "\n";
                        status = kExitWriteFailed;
                        break;
                    }
                    ++written;
                    if (o.checksums) out << name << " " << pixelChecksum(result.pixels) << "\n";
                }
            } catch (...) {
                if (written == 0) removeEmptyFolders(made);
                throw;
            }
            if (terminal && status == 0) err << "\n";
            if (written == 0) removeEmptyFolders(made);
            if (status == 0 && !o.quiet)
                err << "vexel-render: wrote " << count << " frame" << (count == 1 ? "" : "s") << " to "
                    << o.outDir << "/ (" << frameFileName(o.firstFrame)
                    << (count > 1 ? " ... " + frameFileName(o.lastFrame) : std::string()) << ")\n";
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
