#pragma once
// vexel-render: renders the Vexel effect over a PNG (or the built-in test
// card) through the reference host, one PNG per frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/PngIO.h"

namespace RefHost {

// A bad command line: the message says what and where.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RenderOptions {
    struct Setting {
        std::string name;
        std::string value;
    };
    struct Keyframe {
        std::string name;
        double frame = 0;
        std::string value;
    };

    std::string input;          // empty: the test card
    std::string outDir = "out";
    std::int64_t firstFrame = 0, lastFrame = 47;
    std::vector<Setting> settings;
    std::vector<Keyframe> keyframes;
    std::uint64_t depth = 8;
    bool argb = false;
    bool premultiplied = false;
    bool texture = false;
    std::optional<std::uint32_t> threads;
    std::optional<std::uint32_t> cpuMask;  // --isa
    std::string module;                    // empty: the module built beside the tool
    int pngLevel = kDefaultPngLevel;       // zlib level, 0-9
    bool checksums = false;
    bool quiet = false;
    bool help = false;
};

// Throws UsageError.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

extern const char* const kRenderUsage;

// The output file of a frame: DIR/vexel-NNNNNN.png.
std::string frameFileName(std::int64_t frame);

// FNV-1a (64-bit) of the RGBA bytes, as 16 hex digits.
std::string pixelChecksum(std::span<const std::uint8_t> pixels);
// The same, fed in pieces (rows in order).
class PixelChecksum {
public:
    void add(const std::uint8_t* bytes, std::size_t count);
    std::string hex() const;

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

class ReferenceHost;

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE stop a run instead of ending the
// process: the frames already in place stay, every temporary file goes, one
// line says how many frames were written, and runVexelRender answers 128 +
// the signal, for the caller to end by that signal. vexel-render's main calls
// it; a signal ignored from the start stays ignored. A standard output whose
// reader has gone stops a run as SIGPIPE, even where SIGPIPE is ignored.
// SIGXFSZ is ignored: a frame past the file-size limit fails to be written
// (status 3) as on a full disk, leaving no partial file.
void stopOnSignals();
// Holds a standard stream the tool was started without (0, 1 or 2 closed) on
// /dev/null, read-only: otherwise the first file opened, a frame's, would
// take its number and receive what is written there (checksums, messages).
// Written there, they fail as on any output that refuses them. vexel-render's
// main calls it first.
void holdStandardStreams();
// The signal that stopped the run, or 0.
int stopSignal();
// Ends the process by that signal, as its sender expects (a shell stops a
// script on an interrupted command only when it sees the signal); returns
// where the signal was ignored from the start, for the caller to exit with
// 128 + the signal.
void endBySignal(int signal);

// Runs the tool; answers the exit status (0 done, 1 a frame failed, 2 bad
// input or command line, 3 an output frame or folder, the checksums or the
// help could not be written, 128 + the signal that stopped it).
// Messages go to err, checksums to out; the plug-in's own log lines of a
// frame are printed to err with the tool's name and the frame number.
// setUpHost, when given, adjusts the host before the plug-in starts (tests).
int runVexelRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<void(ReferenceHost&)>& setUpHost = {});

}  // namespace RefHost
