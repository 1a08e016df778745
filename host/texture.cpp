#include "host/texture.h"

#include <png.h>

#include <cstdio>

namespace {
std::int32_t BytesPerPixelOf(TextureFormat format) {
    switch (format) {
        case textureFormatA8R8G8B8:
        case textureFormatX8R8G8B8: return 4;
        case textureFormatR5G6B5: return 2;
        case textureFormatL8: return 1;
    }
    return 4;
}
}  // namespace

A3d_Texture::A3d_Texture(std::int32_t width, std::int32_t height, TextureFormat format)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      bytesPerPixel_(BytesPerPixelOf(format)),
      pitch_(width_ * bytesPerPixel_),
      format_(format),
      pixels_(static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_), 0) {}

std::int32_t A3d_Texture::LockRect(std::uint32_t level, TextureLockedRect* locked, const TextureRect* rect,
                                   std::uint32_t) {
    TextureRect r = rect ? *rect : TextureRect{0, 0, width_, height_};
    bool inside = r.left >= 0 && r.top >= 0 && r.left < width_ && r.top < height_ && r.right >= r.left &&
                  r.bottom >= r.top && r.right <= width_ && r.bottom <= height_;
    if (level != 0 || !inside || !locked) {
        ++record_.refusedLocks;
        if (!inside || level != 0) ++record_.outOfBounds;
        return textureInvalidCall;
    }
    if (locked_) {
        ++record_.refusedLocks;
        return textureInvalidCall;
    }
    locked_ = true;
    ++record_.locks;
    record_.lastLockRect = r;
    locked->Pitch = pitch_;
    locked->pBits = PixelAt(r.left, r.top);
    return textureOk;
}

std::int32_t A3d_Texture::UnlockRect(std::uint32_t level) {
    if (level != 0 || !locked_) {
        ++record_.unlocksWithoutLock;
        return textureInvalidCall;
    }
    locked_ = false;
    ++record_.unlocks;
    return textureOk;
}

std::int32_t A3d_Texture::AddDirtyRect(const TextureRect* rect) {
    ++record_.dirtyMarks;
    if (!rect) ++record_.wholeDirtyMarks;
    return textureOk;
}

TextureSurfaceDesc A3d_Texture::GetLevelDesc(std::uint32_t level) const {
    TextureSurfaceDesc d{};
    if (level != 0) return d;
    d.Format = format_;
    d.Width = static_cast<std::uint32_t>(width_);
    d.Height = static_cast<std::uint32_t>(height_);
    return d;
}

const std::uint8_t* A3d_Texture::PixelAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_) +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel_);
}

std::uint8_t* A3d_Texture::PixelAt(std::int32_t x, std::int32_t y) {
    return const_cast<std::uint8_t*>(static_cast<const A3d_Texture*>(this)->PixelAt(x, y));
}

bool A3d_Texture::WritePng(const std::string& path, std::string* error) const {
    // Each row as red, green, blue, alpha.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint8_t* p = PixelAt(x, y);
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
            switch (format_) {
                case textureFormatA8R8G8B8:
                case textureFormatX8R8G8B8:
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                    out[3] = format_ == textureFormatA8R8G8B8 ? p[3] : 255;
                    break;
                case textureFormatR5G6B5: {
                    unsigned v = static_cast<unsigned>(p[0] | (p[1] << 8));
                    out[0] = static_cast<std::uint8_t>(((v >> 11) & 31) * 255 / 31);
                    out[1] = static_cast<std::uint8_t>(((v >> 5) & 63) * 255 / 63);
                    out[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
                    out[3] = 255;
                    break;
                }
                case textureFormatL8:
                    out[0] = out[1] = out[2] = p[0];
                    out[3] = 255;
                    break;
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        if (error) *error = image.message[0] ? image.message : "cannot write the PNG file";
        png_image_free(&image);
        return false;
    }
    return true;
}
