/* A Direct3D 9 texture as a plug-in meets it: a COM object whose first word leads to a table of
 * 22 __stdcall functions in IDirect3DTexture9's slot order, `this` their first argument, written
 * in C over a pixel array of one level, 4 bytes per pixel. It records every call by slot, so a
 * call through the wrong slot shows. */
#pragma once

#include <stdint.h>

#include "host_declared.h"

typedef int32_t TextureResult;
#define TEXTURE_OK ((TextureResult)0)
#define TEXTURE_NO_INTERFACE ((TextureResult)0x80004002u)
#define TEXTURE_NOT_FOUND ((TextureResult)0x88760866u)
#define TEXTURE_INVALID_CALL ((TextureResult)0x8876086Cu)

/* A8R8G8B8: blue, green, red, alpha in memory. */
#define TEXTURE_FORMAT_A8R8G8B8 21u
#define TEXTURE_RESOURCE_SURFACE 1u
#define TEXTURE_RESOURCE_TEXTURE 3u

/* Direct3D 9's description of a level: eight 32-bit fields, width and height last. */
typedef struct SurfaceDesc {
    uint32_t format;
    uint32_t type;
    uint32_t usage;
    uint32_t pool;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t width;
    uint32_t height;
} SurfaceDesc;

/* left, top, right, bottom. */
typedef struct PixelRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PixelRect;

/* The row pitch in bytes and the address of the first locked pixel. */
typedef struct LockedRect {
    int32_t pitch;
    void* bits;
} LockedRect;

_Static_assert(sizeof(SurfaceDesc) == 32 && offsetof(SurfaceDesc, width) == 24, "D3DSURFACE_DESC");
_Static_assert(sizeof(PixelRect) == 16 && sizeof(LockedRect) == 8 && offsetof(LockedRect, bits) == 4, "RECT, D3DLOCKED_RECT");

typedef struct Texture9 Texture9;

typedef struct Texture9Vtable {
    /* IUnknown */
    TextureResult(__stdcall* QueryInterface)(Texture9* self, const ChannelGuid* iid, void** object);
    uint32_t(__stdcall* AddRef)(Texture9* self);
    uint32_t(__stdcall* Release)(Texture9* self);
    /* IDirect3DResource9 */
    TextureResult(__stdcall* GetDevice)(Texture9* self, void** device);
    TextureResult(__stdcall* SetPrivateData)(Texture9* self, const ChannelGuid* guid, const void* data, uint32_t size, uint32_t flags);
    TextureResult(__stdcall* GetPrivateData)(Texture9* self, const ChannelGuid* guid, void* data, uint32_t* size);
    TextureResult(__stdcall* FreePrivateData)(Texture9* self, const ChannelGuid* guid);
    uint32_t(__stdcall* SetPriority)(Texture9* self, uint32_t priority);
    uint32_t(__stdcall* GetPriority)(Texture9* self);
    void(__stdcall* PreLoad)(Texture9* self);
    uint32_t(__stdcall* GetType)(Texture9* self);
    /* IDirect3DBaseTexture9 */
    uint32_t(__stdcall* SetLOD)(Texture9* self, uint32_t lod);
    uint32_t(__stdcall* GetLOD)(Texture9* self);
    uint32_t(__stdcall* GetLevelCount)(Texture9* self);
    TextureResult(__stdcall* SetAutoGenFilterType)(Texture9* self, uint32_t filter);
    uint32_t(__stdcall* GetAutoGenFilterType)(Texture9* self);
    void(__stdcall* GenerateMipSubLevels)(Texture9* self);
    /* IDirect3DTexture9 */
    TextureResult(__stdcall* GetLevelDesc)(Texture9* self, uint32_t level, SurfaceDesc* desc);
    TextureResult(__stdcall* GetSurfaceLevel)(Texture9* self, uint32_t level, void** surface);
    TextureResult(__stdcall* LockRect)(Texture9* self, uint32_t level, LockedRect* locked, const PixelRect* rect, uint32_t flags);
    TextureResult(__stdcall* UnlockRect)(Texture9* self, uint32_t level);
    TextureResult(__stdcall* AddDirtyRect)(Texture9* self, const PixelRect* rect);
} Texture9Vtable;

enum {
    TEXTURE_QUERY_INTERFACE, TEXTURE_ADD_REF, TEXTURE_RELEASE, TEXTURE_GET_DEVICE, TEXTURE_SET_PRIVATE_DATA,
    TEXTURE_GET_PRIVATE_DATA, TEXTURE_FREE_PRIVATE_DATA, TEXTURE_SET_PRIORITY, TEXTURE_GET_PRIORITY, TEXTURE_PRE_LOAD,
    TEXTURE_GET_TYPE, TEXTURE_SET_LOD, TEXTURE_GET_LOD, TEXTURE_GET_LEVEL_COUNT, TEXTURE_SET_AUTO_GEN_FILTER_TYPE,
    TEXTURE_GET_AUTO_GEN_FILTER_TYPE, TEXTURE_GENERATE_MIP_SUB_LEVELS, TEXTURE_GET_LEVEL_DESC, TEXTURE_GET_SURFACE_LEVEL,
    TEXTURE_LOCK_RECT, TEXTURE_UNLOCK_RECT, TEXTURE_ADD_DIRTY_RECT, TEXTURE_SLOTS
};
_Static_assert(sizeof(Texture9Vtable) == TEXTURE_SLOTS * 4 && TEXTURE_SLOTS == 22, "IDirect3DTexture9's 22 slots");
_Static_assert(offsetof(Texture9Vtable, LockRect) == TEXTURE_LOCK_RECT * 4 &&
                   offsetof(Texture9Vtable, AddDirtyRect) == TEXTURE_ADD_DIRTY_RECT * 4,
               "slot order");

struct Texture9 {
    const Texture9Vtable* vtable;
    int32_t width;
    int32_t height;
    int32_t pitch;
    uint8_t* memory; /* guard bytes, the pixels, guard bytes */
    uint8_t* pixels;
    /* What was called, by slot. */
    int32_t calls[TEXTURE_SLOTS];
    int32_t references;
    int32_t locked;
    uint32_t lockLevel;
    uint32_t lockFlags;
    int32_t lockHadRect;
    PixelRect lockRect;
    int32_t wholeDirtyMarks;
    uint32_t priority;
    TextureResult lastUnlockResult; /* what the last UnlockRect answered */
};

/* A width by height texture of one level, every pixel zero; null when no memory could be had. */
Texture9* Texture9_New(int32_t width, int32_t height);
void Texture9_Free(Texture9* texture);
/* The four bytes of pixel (column, row). */
uint8_t* Texture9_Pixel(Texture9* texture, int32_t column, int32_t row);
/* Whether the bytes around the pixels are as they were made. */
int Texture9_GuardsIntact(const Texture9* texture);
void Texture9_ForgetCalls(Texture9* texture);
/* The level's description as GetLevelDesc gives it; all zero for a level it does not have. */
SurfaceDesc Texture9_Describe(const Texture9* texture, uint32_t level);
