#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <a3d/sdk.h>

// A small in-memory stand-in for the 3D API's texture: one level of pixels that can be locked
// a rectangle at a time, unlocked and marked dirty, with the result codes the platform gives.
// It records what was done to it so that tests can check a channel's use of it.
//
// Like the platform's, its rows may be longer than their pixels: each row starts on a 16-byte
// boundary. The bytes outside the pixels (row padding, and guard bands before and after the
// level) hold a fixed pattern, so a writer that strays past a pixel shows up.

// The largest width or height the stand-in makes; larger sizes are taken as this.
inline constexpr std::int32_t textureMaxSize = 8192;

namespace host {

class A3D_API Texture : public A3d_Texture {
public:
    // A texture of `width` x `height` pixels, all pixel bytes zero. Sizes below 1 are taken as 1,
    // sizes above textureMaxSize as textureMaxSize.
    Texture(std::int32_t width, std::int32_t height, TextureFormat format = textureFormatA8R8G8B8);

    // Locks `rect` of level 0 (the whole level for a null rect) and hands out the row pitch and
    // the address of its pixel (left, top); right and bottom may equal left and top (a single
    // pixel) or reach one past the last pixel. Refused with textureInvalidCall: for another
    // level or a rectangle not inside the level (both also counted as out of bounds), without
    // a place for the result, or while a lock is outstanding.
    std::int32_t LockRect(std::uint32_t level, TextureLockedRect* locked, const TextureRect* rect, std::uint32_t flags) override;
    // Ends the outstanding lock of `level`; textureInvalidCall, and no harm, when none is.
    std::int32_t UnlockRect(std::uint32_t level) override;
    // Marks `rect` as changed; a null rect marks the whole texture.
    std::int32_t AddDirtyRect(const TextureRect* rect) override;

    // The description of `level`: format, width and height of level 0; all zero for another.
    TextureSurfaceDesc GetLevelDesc(std::uint32_t level) const override;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Pitch() const { return pitch_; }
    std::int32_t BytesPerPixel() const { return bytesPerPixel_; }
    TextureFormat Format() const { return format_; }
    // The bytes of pixel (x, y), or null outside the texture.
    const std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const;
    std::uint8_t* PixelAt(std::int32_t x, std::int32_t y);
    // Whether every byte outside the pixels still holds its pattern: false once anything wrote
    // into the row padding or the guard bands.
    bool OutsideBytesIntact() const;

    // What has been done to the texture.
    struct Record {
        std::int32_t locks = 0;             // successful locks
        std::int32_t unlocks = 0;           // successful unlocks
        std::int32_t refusedLocks = 0;      // locks refused for any reason
        std::int32_t outOfBounds = 0;       // locks refused because they left the pixels
        std::int32_t unlocksWithoutLock = 0;
        std::int32_t dirtyMarks = 0;
        std::int32_t wholeDirtyMarks = 0;
        TextureRect lastLockRect{0, 0, 0, 0};
    };
    const Record& GetRecord() const { return record_; }
    bool IsLocked() const { return locked_; }

    // Writes the texture as an 8-bit RGBA PNG (red, green, blue and alpha of each pixel; a
    // format without alpha is written opaque). The picture goes to a new file beside `path`
    // that replaces `path` only once it is whole, so a failed write (a full disk, a size limit)
    // leaves an earlier file as it was; a `path` that exists and is no regular file is refused.
    // False on failure, with the reason in `error` (cut to fit, always terminated) when it is
    // not null.
    bool WritePngFile(const char* path, char* error, std::size_t errorSize) const;

protected:
    // A lock refused as the platform refuses one, counted as such (for textures that refuse on
    // purpose).
    std::int32_t RefuseLock();

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t bytesPerPixel_;
    std::int32_t pitch_;
    TextureFormat format_;
    // Guard band, then height_ rows of pitch_ bytes, then another guard band.
    std::vector<std::uint8_t> storage_;
    bool locked_ = false;
    Record record_;
};

// Texture::WritePngFile for callers that keep texts in std::string. Outside the class, so that
// the host library exports nothing with a type of the C++ library.
inline bool WritePng(const Texture& texture, const std::string& path, std::string* error) {
    char reason[512];
    const bool written = texture.WritePngFile(path.c_str(), reason, sizeof reason);
    if (!written && error) *error = reason;
    return written;
}

}  // namespace host
