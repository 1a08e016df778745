#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace texture_tests {

// A PNG file read back as 8-bit red, green, blue, alpha rows, by libpng.
struct RgbaImage {
    bool ok = false;
    std::string error;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row by row

    // The four bytes of pixel (x, y).
    std::vector<std::uint8_t> At(std::uint32_t x, std::uint32_t y) const {
        auto p = pixels.begin() + static_cast<std::ptrdiff_t>((y * width + x) * 4);
        return {p, p + 4};
    }
};

inline RgbaImage ReadPng(const std::string& path) {
    RgbaImage result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        result.error = image.message;
        return result;
    }
    image.format = PNG_FORMAT_RGBA;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
        result.error = image.message;
        png_image_free(&image);
        return result;
    }
    result.ok = true;
    result.width = image.width;
    result.height = image.height;
    return result;
}

}  // namespace texture_tests
