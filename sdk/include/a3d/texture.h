#pragma once
// What a plug-in sees of the host's Texture child: the 3D API's texture object, locked a
// rectangle at a time, and the description of its levels.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/channel.h"

// The platform's result codes: success, and the refusal of an invalid call.
inline constexpr int32_t textureOk = 0;
inline constexpr int32_t textureInvalidCall = static_cast<int32_t>(0x8876086Cu);

// Pixel formats, with the platform's numbers.
enum TextureFormat : uint32_t {
    textureFormatA8R8G8B8 = 21,  // 4 bytes per pixel: blue, green, red, alpha in memory
    textureFormatX8R8G8B8 = 22,  // 4 bytes per pixel, the fourth unused
    textureFormatR5G6B5 = 23,    // 2 bytes per pixel
    textureFormatL8 = 50,        // 1 byte per pixel
};

// The description of one texture level: eight 32-bit fields, width and height last.
struct TextureSurfaceDesc {
    uint32_t Format;
    uint32_t Type;
    uint32_t Usage;
    uint32_t Pool;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

// A rectangle in pixels: left, top, right, bottom.
struct TextureRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What a successful lock hands out: the row pitch in bytes and the address of the rectangle's
// first pixel.
struct TextureLockedRect {
    int32_t Pitch;
    void* pBits;
};

// A texture object. The host owns it; a plug-in never deletes one and keeps it no longer than
// the evaluation in which its Texture child handed it out.
class A3D_API A3d_Texture {
public:
    virtual ~A3d_Texture();

    // Locks `rect` of `level` (the whole level for a null rect) and fills `locked`. textureOk,
    // or textureInvalidCall, with nothing locked: another level, a rectangle not inside the
    // level, no `locked`, a lock already outstanding.
    virtual int32_t LockRect(uint32_t level, TextureLockedRect* locked, const TextureRect* rect, uint32_t flags) = 0;
    // Ends the outstanding lock of `level`; textureInvalidCall, and no harm, when none is.
    virtual int32_t UnlockRect(uint32_t level) = 0;
    // Marks `rect` as changed; a null rect marks the whole texture.
    virtual int32_t AddDirtyRect(const TextureRect* rect) = 0;
    // The description of `level`; all zero for a level the texture does not have.
    virtual TextureSurfaceDesc GetLevelDesc(uint32_t level) const = 0;
};

// A Texture child: holds a texture object, or none.
class A3D_API A3d_TextureChannel : public A3d_Channel {
public:
    // The texture object, or null while the channel has none. The channel owns it; it may be
    // replaced by anything that runs (a child's evaluation included), so compare before use.
    virtual A3d_Texture* GetTexture() const = 0;
    // The description of `level` of the texture; all zero without a texture or for another level.
    virtual TextureSurfaceDesc GetLevelDesc(uint32_t level) const = 0;

    static A3d_TextureChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(A3d_TextureInterface) ? static_cast<A3d_TextureChannel*>(channel) : nullptr;
    }

protected:
    A3d_TextureChannel();
    ~A3d_TextureChannel() override;
};
