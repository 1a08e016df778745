/*
 * Holds one level of pixels in a single byte buffer and answers Direct3D 9's texture calls on it,
 * counting what callers do. The constructor lays out guard bands and padded rows, and PixelAt
 * turns a coordinate into an address there for locking, checking and writing pictures alike.
 * LockRect and UnlockRect share one flag, so a granted lock must be ended before another is
 * granted. OutsideBytesIntact later tells whether a writer strayed, and WritePngFile converts the
 * pixels to RGBA and saves them.
 */
#include "host/texture.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/bounded_copy.h"
#include "host/file_platform.h"

namespace {
// Formats not named here count as 4 bytes, which the default case in WritePngFile relies on: a new
// format of another size needs a case in both places.
std::int32_t BytesPerPixelOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R5G6B5: return 2;
        case D3DFMT_L8: return 1;
        default: return 4;
    }
}

// The four interfaces the texture is (Direct3D's identities of them).
constexpr GUID unknownInterface{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID resourceInterface{0x05EEC05D, 0x8F7D, 0x4362, {0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04}};
constexpr GUID baseTextureInterface{0x580CA87E, 0x1D3C, 0x4D54, {0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE}};
constexpr GUID textureInterface{0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};

// The upper bound also keeps the constructor's sums within 32 bits: at 8192 pixels of 4 bytes a
// row takes 32768 bytes.
std::int32_t BoundedSize(std::int32_t size) {
    if (size < 1) return 1;
    return size > textureMaxSize ? textureMaxSize : size;
}

// Rows start on this boundary, as the platform's often do.
constexpr std::int32_t rowAlignment = 16;
// Bytes of pattern before and after the level.
constexpr std::size_t guardBytes = 64;
// Differs from the zero that pixels start with, so even a stray write of zeros shows.
constexpr std::uint8_t outsidePattern = 0xA5;
}  // namespace

namespace host {

// The pitch rounds the row up to the alignment: 5 pixels of 4 bytes are 20 bytes, (20 + 15) / 16 *
// 16 = 32. With 3 rows the buffer is 2 * 64 + 32 * 3 = 224 bytes. Members are initialised in the
// order the class declares them, so the sizes must stay declared before pitch_, and pitch_ before
// storage_.
Texture::Texture(std::int32_t width, std::int32_t height, D3DFORMAT format)
    : width_(BoundedSize(width)),
      height_(BoundedSize(height)),
      bytesPerPixel_(BytesPerPixelOf(format)),
      pitch_((width_ * bytesPerPixel_ + rowAlignment - 1) / rowAlignment * rowAlignment),
      format_(format),
      storage_(2 * guardBytes + static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_), outsidePattern) {
    // The buffer starts as pattern throughout; clearing just the pixel bytes leaves the padding at
    // each row's end patterned for OutsideBytesIntact.
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel_);
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = PixelAt(0, y);
        std::fill(row, row + rowBytes, std::uint8_t{0});
    }
}

Texture::~Texture() = default;

// One pointer serves all four identities. A successful query adds a reference that the caller must
// release; an unknown identity nulls the result.
HRESULT Texture::QueryInterface(REFIID riid, void** object) noexcept {
    if (!object) return E_POINTER;
    if (riid == unknownInterface || riid == resourceInterface || riid == baseTextureInterface || riid == textureInterface) {
        *object = static_cast<IDirect3DTexture9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Texture::AddRef() noexcept { return ++references_; }

// The count is kept in a local because the members are gone once the object has deleted itself.
ULONG Texture::Release() noexcept {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) noexcept {
    if (device) *device = nullptr;
    return D3DERR_INVALIDCALL;
}
HRESULT Texture::SetPrivateData(REFGUID, const void*, DWORD, DWORD) noexcept { return D3DERR_INVALIDCALL; }
HRESULT Texture::GetPrivateData(REFGUID, void*, DWORD*) noexcept { return D3DERR_INVALIDCALL; }
HRESULT Texture::FreePrivateData(REFGUID) noexcept { return D3DERR_INVALIDCALL; }
// The priority is only remembered for GetPriority and the next call's answer; nothing else here
// depends on it.
DWORD Texture::SetPriority(DWORD priority) noexcept {
    const DWORD previous = priority_;
    priority_ = priority;
    return previous;
}
DWORD Texture::GetPriority() noexcept { return priority_; }
void Texture::PreLoad() noexcept {}
D3DRESOURCETYPE Texture::GetType() noexcept { return D3DRTYPE_TEXTURE; }

DWORD Texture::SetLOD(DWORD) noexcept { return 0; }
DWORD Texture::GetLOD() noexcept { return 0; }
DWORD Texture::GetLevelCount() noexcept { return 1; }
HRESULT Texture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) noexcept { return D3DERR_INVALIDCALL; }
D3DTEXTUREFILTERTYPE Texture::GetAutoGenFilterType() noexcept { return D3DTEXF_NONE; }
void Texture::GenerateMipSubLevels() noexcept {}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) noexcept {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(level);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT, IDirect3DSurface9** surface) noexcept {
    if (surface) *surface = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) noexcept {
    RECT r = rect ? *rect : RECT{0, 0, width_, height_};
    // Left and top must name an existing pixel, since its address is handed out. In an 8 x 8 level
    // {7,7,8,8} and the empty {7,7,7,7} pass, while {8,0,8,1} is refused.
    bool inside = r.left >= 0 && r.top >= 0 && r.left < width_ && r.top < height_ && r.right >= r.left &&
                  r.bottom >= r.top && r.right <= width_ && r.bottom <= height_;
    if (level != 0 || !inside) {
        ++record_.refusedLocks;
        ++record_.outOfBounds;
        return D3DERR_INVALIDCALL;
    }
    // Tested after the bounds, so a bad rectangle counts as out of bounds even while a lock is
    // outstanding.
    if (!locked || locked_) {
        ++record_.refusedLocks;
        return D3DERR_INVALIDCALL;
    }
    locked_ = true;
    ++record_.locks;
    record_.lastLockRect = r;
    locked->Pitch = pitch_;
    // The address is that of the rectangle's first pixel, but the pitch stays that of the full
    // level: the next row of the rectangle lies pitch_ bytes further on.
    locked->pBits = PixelAt(r.left, r.top);
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) noexcept {
    if (level != 0 || !locked_) {
        ++record_.unlocksWithoutLock;
        return record_.lastUnlockResult = D3DERR_INVALIDCALL;
    }
    locked_ = false;
    ++record_.unlocks;
    return record_.lastUnlockResult = D3D_OK;
}

// The rectangle is neither checked nor kept, and no lock is required; only the counts change.
HRESULT Texture::AddDirtyRect(const RECT* rect) noexcept {
    ++record_.dirtyMarks;
    if (!rect) ++record_.wholeDirtyMarks;
    return D3D_OK;
}

D3DSURFACE_DESC Texture::LevelDesc(UINT level) const {
    D3DSURFACE_DESC d{};
    if (level != 0) return d;
    d.Format = format_;
    d.Width = static_cast<std::uint32_t>(width_);
    d.Height = static_cast<std::uint32_t>(height_);
    return d;
}

// With 5 pixels of 4 bytes and a pitch of 32, pixel (2, 1) lies at 64 + 1 * 32 + 2 * 4 = 104 in
// the buffer.
const std::uint8_t* Texture::PixelAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    return storage_.data() + guardBytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_) +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel_);
}

std::uint8_t* Texture::PixelAt(std::int32_t x, std::int32_t y) {
    return const_cast<std::uint8_t*>(static_cast<const Texture*>(this)->PixelAt(x, y));
}

bool Texture::OutsideBytesIntact() const {
    auto intact = [](const std::uint8_t* from, const std::uint8_t* to) {
        return std::all_of(from, to, [](std::uint8_t b) { return b == outsidePattern; });
    };
    const std::uint8_t* begin = storage_.data();
    const std::uint8_t* end = begin + storage_.size();
    if (!intact(begin, begin + guardBytes) || !intact(end - guardBytes, end)) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel_);
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* row = PixelAt(0, y);
        // For 5 pixels of 4 bytes this checks bytes 20 to 31 of the row. A row that fills its
        // pitch gives an empty range, which counts as intact.
        if (!intact(row + rowBytes, row + pitch_)) return false;
    }
    return true;
}

bool Texture::WritePngFile(const char* path, char* error, std::size_t errorSize) const {
    auto fail = [&](const char* reason) {
        if (error) frame::CuttingCopy(error, errorSize, reason);
        return false;
    };
    if (!path) return fail("no file name");
    // Renaming over a device or a folder would replace it, not write into it.
    if (file_platform::ExistsAsOtherThanFile(path)) return fail("it exists and is not a regular file");

    // Each row as red, green, blue, alpha.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint8_t* p = PixelAt(x, y);
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
            switch (format_) {
                case D3DFMT_R5G6B5: {
                    // The 16 bits are stored low byte first, with red in the top 5, green in the
                    // middle 6 and blue in the low 5.
                    unsigned v = static_cast<unsigned>(p[0] | (p[1] << 8));
                    // Scaling by 255 / 31 takes the full range to the full range: 31 becomes 255,
                    // and 16 becomes 4080 / 31 = 131.
                    out[0] = static_cast<std::uint8_t>(((v >> 11) & 31) * 255 / 31);
                    out[1] = static_cast<std::uint8_t>(((v >> 5) & 63) * 255 / 63);
                    out[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
                    out[3] = 255;
                    break;
                }
                case D3DFMT_L8:
                    out[0] = out[1] = out[2] = p[0];
                    out[3] = 255;
                    break;
                // The bytes lie as blue, green, red, alpha, so the first and third trade places.
                default:
                    // A8R8G8B8, and every other format of 4 bytes read as its X8R8G8B8 sibling.
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                    out[3] = format_ == D3DFMT_A8R8G8B8 ? p[3] : 255;
                    break;
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    // A name of its own beside the target, so the rename stays within one file system; the
    // clock tells apart two writers of the same picture.
    std::string partial = std::string(path) + ".partial-" +
                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // A signed 64-bit count has at most 19 digits and a sign; partialNameExtra in the header
    // counts on this.
    static_assert(sizeof(std::chrono::steady_clock::rep) <= 8, "a count of at most 20 characters");
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return fail(std::strerror(errno));
    // The row stride of 0 tells libpng that rows are packed without padding, as rgba is; the
    // texture's own padded rows could not be passed this way.
    bool written = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
    std::string reason = written ? "" : (image.message[0] ? image.message : "cannot write the PNG file");
    if (!written) png_image_free(&image);
    // A full disk may show only when the last bytes leave the stream.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        // An earlier failure of libpng keeps its own reason, which this one would hide.
        if (written) reason = std::strerror(errno);
        written = false;
    }
    // The close comes first in the condition so that it runs even after a failed write; the file
    // must be closed before it is moved or removed.
    if (std::fclose(file) != 0 && written) {
        reason = std::strerror(errno);
        written = false;
    }
    char moveReason[256] = "";
    if (written && !file_platform::MoveIntoPlace(partial.c_str(), path, moveReason, sizeof moveReason)) {
        reason = moveReason;
        written = false;
    }
    if (!written) {
        std::remove(partial.c_str());
        return fail(reason.c_str());
    }
    return true;
}

// Counts as a refused lock but not as out of bounds, and leaves any outstanding lock as it is.
HRESULT Texture::RefuseLock() {
    ++record_.refusedLocks;
    return D3DERR_INVALIDCALL;
}

}  // namespace host
