#include "host/PngIO.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace RefHost {

RgbaImage readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw PngError("cannot read " + path + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > 65536 || image.height > 65536) {
        png_image_free(&image);
        throw PngError("cannot read " + path + ": unsupported size " + std::to_string(image.width) + "x" +
                       std::to_string(image.height));
    }
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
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
