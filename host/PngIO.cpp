#include "host/PngIO.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

void writePng(const std::string& path, const RgbaImage& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = rgba.width;
    image.height = rgba.height;
    image.format = PNG_FORMAT_RGBA;
    const std::string temporary = path + ".part";
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, rgba.pixels.data(), 0, nullptr)) {
        std::remove(temporary.c_str());
        throw PngError("cannot write " + path + ": " + image.message);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        throw PngError("cannot write " + path + ": " + ec.message());
    }
}

}  // namespace RefHost
