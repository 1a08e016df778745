#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <a3d/sdk.h>

// A small in-memory stand-in for Direct3D 9's texture: one level of pixels that can be locked
// a rectangle at a time, unlocked and marked dirty, with the result codes Direct3D gives.
// It records what was done to it so that tests can check a channel's use of it.
//
// Like the platform's, its rows may be longer than their pixels: each row starts on a 16-byte
// boundary. The bytes outside the pixels (row padding, and guard bands before and after the
// level) hold a fixed pattern, so a writer that strays past a pixel shows up.

// The largest width or height the stand-in makes; larger sizes are taken as this.
inline constexpr std::int32_t textureMaxSize = 8192;

namespace host {

// Direct3D 9's texture interface, implemented in every slot: the three a pixel writer uses
// (LockRect, UnlockRect, AddDirtyRect) as described below, GetLevelDesc for level 0, references
// counted as COM counts them (the texture deletes itself when Release takes the count to 0; one
// made on the stack must never be released that far), QueryInterface for the texture's four
// interfaces, and every other operation answering D3DERR_INVALIDCALL or a neutral value (no
// device, no private data, no surfaces, one level, no level of detail). As COM's operations,
// none throws.
class Texture : public IDirect3DTexture9 {
public:
    // A texture of `width` x `height` pixels, all pixel bytes zero, with one reference. Sizes
    // below 1 are taken as 1, sizes above textureMaxSize as textureMaxSize.
    Texture(std::int32_t width, std::int32_t height, D3DFORMAT format = D3DFMT_A8R8G8B8);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) noexcept override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) noexcept override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) noexcept override;
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) noexcept override;
    DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) noexcept override;
    DWORD STDMETHODCALLTYPE GetPriority() noexcept override;
    void STDMETHODCALLTYPE PreLoad() noexcept override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() noexcept override;

    DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) noexcept override;
    DWORD STDMETHODCALLTYPE GetLOD() noexcept override;
    DWORD STDMETHODCALLTYPE GetLevelCount() noexcept override;
    HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) noexcept override;
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() noexcept override;
    void STDMETHODCALLTYPE GenerateMipSubLevels() noexcept override;

    // The description of level 0: format, width and height, the rest zero.
    // D3DERR_INVALIDCALL for another level or without a place for it.
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) noexcept override;
    // Locks `rect` of level 0 (the whole level for a null rect) and hands out the row pitch and
    // the address of its pixel (left, top); right and bottom may equal left and top (a single
    // pixel) or reach one past the last pixel. Refused with D3DERR_INVALIDCALL: for another
    // level or a rectangle not inside the level (both also counted as out of bounds), without
    // a place for the result, or while a lock is outstanding.
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) noexcept override;
    // Ends the outstanding lock of `level`; D3DERR_INVALIDCALL, and no harm, when none is. (A
    // texture of Direct3D's own, Wine's at least, answers D3D_OK there: a caller only passes the
    // answer on.)
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) noexcept override;
    // Marks `rect` as changed; a null rect marks the whole texture.
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* rect) noexcept override;

    // GetLevelDesc by value: all zero for a level the texture does not have.
    D3DSURFACE_DESC LevelDesc(UINT level) const;
    ULONG References() const { return references_; }

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Pitch() const { return pitch_; }
    std::int32_t BytesPerPixel() const { return bytesPerPixel_; }
    D3DFORMAT Format() const { return format_; }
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
        RECT lastLockRect{0, 0, 0, 0};
        HRESULT lastUnlockResult = D3D_OK;  // what the last UnlockRect answered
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
    // The most bytes the name of that new file has beyond `path`'s: ".partial-" and a number
    // of up to 20 characters. A name that leaves no room for them cannot be written.
    static constexpr std::size_t partialNameExtra = 9 + 20;

protected:
    // A lock refused as the platform refuses one, counted as such (for textures that refuse on
    // purpose).
    HRESULT RefuseLock();

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t bytesPerPixel_;
    std::int32_t pitch_;
    D3DFORMAT format_;
    ULONG references_ = 1;
    DWORD priority_ = 0;
    // Guard band, then height_ rows of pitch_ bytes, then another guard band.
    std::vector<std::uint8_t> storage_;
    bool locked_ = false;
    Record record_;
};

// Texture::WritePngFile for callers that keep texts in std::string.
inline bool WritePng(const Texture& texture, const std::string& path, std::string* error) {
    char reason[512];
    const bool written = texture.WritePngFile(path.c_str(), reason, sizeof reason);
    if (!written && error) *error = reason;
    return written;
}

}  // namespace host
