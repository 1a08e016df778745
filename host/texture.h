#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_api.h"

// A small in-memory stand-in for the 3D API's texture: one level of pixels that can be locked
// a rectangle at a time, unlocked and marked dirty, with the result codes the platform gives.
// It records what was done to it so that tests can check a channel's use of it.
//
// Like the platform's, its rows may be longer than their pixels: each row starts on a 16-byte
// boundary. The bytes outside the pixels (row padding, and guard bands before and after the
// level) hold a fixed pattern, so a writer that strays past a pixel shows up.

// The platform's codes: success, and the refusal of an invalid call.
inline constexpr std::int32_t textureOk = 0;
inline constexpr std::int32_t textureInvalidCall = static_cast<std::int32_t>(0x8876086Cu);

// The largest width or height the stand-in makes; larger sizes are taken as this.
inline constexpr std::int32_t textureMaxSize = 8192;

// Pixel formats the stand-in knows, with the platform's numbers.
enum TextureFormat : std::uint32_t {
    textureFormatA8R8G8B8 = 21,  // 4 bytes per pixel: blue, green, red, alpha in memory
    textureFormatX8R8G8B8 = 22,  // 4 bytes per pixel, the fourth unused
    textureFormatR5G6B5 = 23,    // 2 bytes per pixel
    textureFormatL8 = 50,        // 1 byte per pixel
};

// The description of one texture level: eight 32-bit fields, width and height last.
struct TextureSurfaceDesc {
    std::uint32_t Format;
    std::uint32_t Type;
    std::uint32_t Usage;
    std::uint32_t Pool;
    std::uint32_t MultiSampleType;
    std::uint32_t MultiSampleQuality;
    std::uint32_t Width;
    std::uint32_t Height;
};

// A rectangle in pixels: left, top, right, bottom.
struct TextureRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// What a successful lock hands out: the row pitch in bytes and the address of pixel (left, top).
struct TextureLockedRect {
    std::int32_t Pitch;
    void* pBits;
};

class HOST_API A3d_Texture {
public:
    // A texture of `width` x `height` pixels, all pixel bytes zero. Sizes below 1 are taken as 1,
    // sizes above textureMaxSize as textureMaxSize.
    A3d_Texture(std::int32_t width, std::int32_t height, TextureFormat format = textureFormatA8R8G8B8);

    // Locks `rect` of level 0 (the whole level for a null rect) and hands out the row pitch and
    // the address of its pixel (left, top); right and bottom may equal left and top (a single
    // pixel) or reach one past the last pixel. Refused with textureInvalidCall: for another
    // level or a rectangle not inside the level (both also counted as out of bounds), without
    // a place for the result, while a lock is outstanding, or while locks are made to fail.
    std::int32_t LockRect(std::uint32_t level, TextureLockedRect* locked, const TextureRect* rect, std::uint32_t flags);
    // Ends the outstanding lock of `level`; textureInvalidCall, and no harm, when none is.
    std::int32_t UnlockRect(std::uint32_t level);
    // Marks `rect` as changed; a null rect marks the whole texture.
    std::int32_t AddDirtyRect(const TextureRect* rect);

    // The description of `level`: format, width and height of level 0; all zero for another.
    TextureSurfaceDesc GetLevelDesc(std::uint32_t level) const;

    // Tests: makes every following lock fail (true) as the platform refuses one, or lets locks
    // succeed again (false).
    void RefuseLocks(bool on) { refuseLocks_ = on; }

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
    // WritePngFile for callers that keep texts in std::string.
    bool WritePng(const std::string& path, std::string* error) const {
        char reason[512];
        bool ok = WritePngFile(path.c_str(), reason, sizeof reason);
        if (!ok && error) *error = reason;
        return ok;
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t bytesPerPixel_;
    std::int32_t pitch_;
    TextureFormat format_;
    // Guard band, then height_ rows of pitch_ bytes, then another guard band.
    std::vector<std::uint8_t> storage_;
    bool locked_ = false;
    bool refuseLocks_ = false;
    Record record_;
};
