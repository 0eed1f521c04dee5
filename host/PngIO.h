#pragma once
// 8-bit RGBA images in and out of PNG files (libpng), straight alpha.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace RefHost {

// Leaves the bytes of a resized vector as the system hands them out, so that
// a large image's pages are touched only as rows are decoded into them (the
// standard allocator zeroes every page first).
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// R, G, B, A per pixel, rows top to bottom, packed.
using PixelBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelBytes pixels;
};

class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest image read, in pixels (2^28: a 16384x16384 picture, far above
// 8K frames); larger ones are refused before anything is decoded.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t(1) << 28;

// Any PNG (grey, palette, 16-bit, with or without alpha) as 8-bit RGBA, up to
// kMaxPngPixels pixels and 65536 pixels on a side. 16-bit samples are
// sRGB-encoded unless a colour-space chunk says otherwise, as 8-bit ones are.
// A file that is cut short, whose chunks claim more than it holds, or whose
// first chunk is not its header, is refused before anything is allocated for
// it. The pixel buffer of one that fails while decoding takes memory (whole
// pages) only for the rows written into it by then: the rows above the
// failure or, interlaced (Adam7), every row some pass has reached (every
// eighth row once the first pass is decoded, every fourth once the third is,
// every second once the fifth is): one that fails in its sixth pass holds
// half of the buffer, in its last up to all of it. Only the first colour
// profile (iCCP) of a file is read (a file has one at most).
RgbaImage readPng(const std::string& path);
// zlib compression levels: 0 stores, 1-3 are fast, 9 gives the smallest
// files. The fast levels filter every row with one fixed predictor, the
// others let libpng choose per row (the slow part at level 6 and above).
inline constexpr int kDefaultPngLevel = 1;
inline constexpr int kMaxPngLevel = 9;

// Row y of an image (R, G, B, A bytes, width x 4), asked for once each, from
// the top; the bytes stay valid until the next call. It must not throw; null
// abandons the file (encodePng then throws, having removed it).
using RgbaRows = std::function<const std::uint8_t*(std::uint32_t y)>;

// A PNG encoded into a temporary file beside its path, made afresh under a
// name no other process can foresee: commit() renames it into place; one
// dropped uncommitted (or failing to commit) leaves nothing.
class PendingPng {
public:
    PendingPng() = default;
    PendingPng(PendingPng&& o) noexcept;
    PendingPng& operator=(PendingPng&& o) noexcept;
    ~PendingPng();

    void commit();  // throws PngError

private:
    friend PendingPng encodePng(const std::string&, std::uint32_t, std::uint32_t, const RgbaRows&, int);
    std::string path_, temporary_;
};

// Throws PngError, having removed whatever it wrote.
PendingPng encodePng(const std::string& path, std::uint32_t width, std::uint32_t height, const RgbaRows& rows,
                     int level = kDefaultPngLevel);
PendingPng encodePng(const std::string& path, const RgbaImage& image, int level = kDefaultPngLevel);
// encodePng, then commit.
void writePng(const std::string& path, const RgbaImage& image, int level = kDefaultPngLevel);

}  // namespace RefHost
