#include "host/PngIO.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace RefHost {

RgbaImage readPng(const std::string& path) {
    // libpng says only "Read Error" for these.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw PngError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw PngError("cannot read " + path + ": it is a folder, not a PNG file");
    if (!S_ISREG(st.st_mode)) throw PngError("cannot read " + path + ": not a regular file");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw PngError("cannot read " + path + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    // The header alone decides, before a byte is allocated or decoded; the
    // size is worked out in 64 bits (libpng's size macro is 32-bit and wraps).
    const std::uint64_t width = image.width, height = image.height, pixels = width * height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0 || width > 65536 || height > 65536 || pixels > kMaxPngPixels) {
        png_image_free(&image);
        if (width == 0 || height == 0) throw PngError("cannot read " + path + ": the image is empty (" + size + ")");
        if (pixels > kMaxPngPixels)
            throw PngError("cannot read " + path + ": the image is " + size + " (" + std::to_string(pixels) +
                           " pixels); at most " + std::to_string(kMaxPngPixels) + " pixels (2^28) are rendered");
        throw PngError("cannot read " + path + ": the image is " + size +
                       "; at most 65536 pixels on a side are rendered");
    }
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(static_cast<std::size_t>(pixels * PNG_IMAGE_PIXEL_SIZE(PNG_FORMAT_RGBA)));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw PngError("cannot read " + path + ": " + image.message);
    return out;
}

namespace {

// What libpng reported, kept in plain storage: it is filled in just before
// the long jump back out of libpng.
struct PngFailure {
    char message[128];
    int error;  // errno at the failure: the reason behind libpng's "Write Error"
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->error = errno;
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// strerror's text, safe on the encoding threads.
std::string systemMessage(int error) { return std::error_code(error, std::generic_category()).message(); }

// Encodes into an open file; false with `failure` filled in. Nothing with a
// destructor is made between the setjmp and the end of libpng's use.
bool encodeInto(std::FILE* file, std::uint32_t width, std::uint32_t height, const RgbaRows& rows, int level,
                PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(failure.message, sizeof failure.message, "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The colour space the frames always declared.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_level(png, level);
    // Stored data gains nothing from a filter. At the fast levels the Up
    // filter gives files nearly as small as libpng's per-row choice in about
    // half the time; from level 4 on libpng's choice pays (and level 6 writes
    // the bytes the tool always wrote).
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   level == 0 ? PNG_FILTER_NONE : level <= 3 ? PNG_FILTER_UP : PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

PendingPng::PendingPng(PendingPng&& o) noexcept
    : path_(std::exchange(o.path_, {})), temporary_(std::exchange(o.temporary_, {})) {}

PendingPng& PendingPng::operator=(PendingPng&& o) noexcept {
    if (this != &o) {
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        path_ = std::exchange(o.path_, {});
        temporary_ = std::exchange(o.temporary_, {});
    }
    return *this;
}

PendingPng::~PendingPng() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void PendingPng::commit() {
    std::error_code ec;
    std::filesystem::rename(temporary_, path_, ec);
    if (ec) {
        std::remove(temporary_.c_str());
        temporary_.clear();
        throw PngError("cannot write " + path_ + ": " + ec.message());
    }
    temporary_.clear();
}

PendingPng encodePng(const std::string& path, std::uint32_t width, std::uint32_t height, const RgbaRows& rows,
                     int level) {
    if (level < 0 || level > kMaxPngLevel)
        throw PngError("cannot write " + path + ": compression level " + std::to_string(level) + " is not 0 to 9");
    PendingPng pending;
    pending.path_ = path;
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw PngError("cannot write " + path + ": " + systemMessage(errno));
    pending.temporary_ = temporary;  // removed from here on if anything fails
    PngFailure failure{};
    errno = 0;
    const bool encoded = encodeInto(file, width, height, rows, level, failure);
    errno = 0;
    // A full disk may show only when the last buffer goes out.
    const bool closed = std::fclose(file) == 0;
    if (!encoded) {
        const std::string reason = failure.error ? systemMessage(failure.error) : failure.message;
        throw PngError("cannot write " + path + ": " + reason);
    }
    if (!closed) throw PngError("cannot write " + path + ": " + systemMessage(errno));
    return pending;
}

PendingPng encodePng(const std::string& path, const RgbaImage& rgba, int level) {
    const std::size_t rowBytes = std::size_t(rgba.width) * 4;
    return encodePng(path, rgba.width, rgba.height,
                     [&](std::uint32_t y) { return rgba.pixels.data() + y * rowBytes; }, level);
}

void writePng(const std::string& path, const RgbaImage& rgba, int level) { encodePng(path, rgba, level).commit(); }

}  // namespace RefHost
