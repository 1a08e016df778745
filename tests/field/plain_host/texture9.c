/* The Direct3D 9 texture of texture9.h. Every function first counts its slot; the ones a plug-in
 * has no business with answer as a texture without device, private data or mipmaps would. */
#include "texture9.h"

#include <stdlib.h>
#include <string.h>

/* This many bytes of GUARD_VALUE lie before and after the pixels, so that a write just outside
   them shows. For a texture 8 pixels wide, with rows of 32 bytes, that covers two rows on each
   side. */
#define GUARD_BYTES 64
#define GUARD_VALUE 0xA5

/* The ids of the texture interface and of the three it derives from, the only ones QueryInterface
   grants. */
static const ChannelGuid iidUnknown = HOST_GUID(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
static const ChannelGuid iidResource9 = HOST_GUID(0x05EEC05D, 0x8F7D, 0x4362, 0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04);
static const ChannelGuid iidBaseTexture9 = HOST_GUID(0x580CA87E, 0x1D3C, 0x4D54, 0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE);
static const ChannelGuid iidTexture9 = HOST_GUID(0x85C31227, 0x3DE5, 0x4F00, 0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5);

/* Rests on the pitch, so Texture9_New sets that first. The largest texture takes 16384 * 4096 =
   67108864 bytes. */
static size_t PixelBytes(const Texture9* texture) { return (size_t)texture->pitch * (size_t)texture->height; }

static TextureResult __stdcall QueryInterface(Texture9* self, const ChannelGuid* iid, void** object) {
    ++self->calls[TEXTURE_QUERY_INTERFACE];
    /* Answered first, because the next step stores through `object`. */
    if (!object) return (TextureResult)0x80004003u;
    *object = NULL;
    if (!iid) return TEXTURE_NO_INTERFACE;
    const ChannelGuid* known[] = {&iidUnknown, &iidResource9, &iidBaseTexture9, &iidTexture9};
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) {
        if (memcmp(iid, known[i], sizeof *iid) == 0) {
            *object = self;
            /* A granted query hands out a reference, which the caller gives back through Release. */
            ++self->references;
            return TEXTURE_OK;
        }
    }
    return TEXTURE_NO_INTERFACE;
}

static uint32_t __stdcall AddRef(Texture9* self) {
    ++self->calls[TEXTURE_ADD_REF];
    return (uint32_t)++self->references;
}

/* The test owns the object: a release counts down and never frees. */
static uint32_t __stdcall Release(Texture9* self) {
    /* Texture9_New starts the count at 1, so a matched AddRef and Release return 2 and then 1. */
    ++self->calls[TEXTURE_RELEASE];
    return (uint32_t)--self->references;
}

static TextureResult __stdcall GetDevice(Texture9* self, void** device) {
    ++self->calls[TEXTURE_GET_DEVICE];
    /* The caller's pointer is cleared along with the refusal, so it does not keep a stale value. */
    if (device) *device = NULL;
    return TEXTURE_INVALID_CALL;
}

static TextureResult __stdcall SetPrivateData(Texture9* self, const ChannelGuid* guid, const void* data, uint32_t size, uint32_t flags) {
    (void)guid, (void)data, (void)size, (void)flags;
    ++self->calls[TEXTURE_SET_PRIVATE_DATA];
    return TEXTURE_INVALID_CALL;
}

static TextureResult __stdcall GetPrivateData(Texture9* self, const ChannelGuid* guid, void* data, uint32_t* size) {
    (void)guid, (void)data, (void)size;
    ++self->calls[TEXTURE_GET_PRIVATE_DATA];
    return TEXTURE_NOT_FOUND;
}

static TextureResult __stdcall FreePrivateData(Texture9* self, const ChannelGuid* guid) {
    (void)guid;
    ++self->calls[TEXTURE_FREE_PRIVATE_DATA];
    return TEXTURE_NOT_FOUND;
}

static uint32_t __stdcall SetPriority(Texture9* self, uint32_t priority) {
    ++self->calls[TEXTURE_SET_PRIORITY];
    uint32_t old = self->priority;
    self->priority = priority;
    return old;
}

static uint32_t __stdcall GetPriority(Texture9* self) {
    ++self->calls[TEXTURE_GET_PRIORITY];
    return self->priority;
}

static void __stdcall PreLoad(Texture9* self) { ++self->calls[TEXTURE_PRE_LOAD]; }

static uint32_t __stdcall GetType(Texture9* self) {
    ++self->calls[TEXTURE_GET_TYPE];
    return TEXTURE_RESOURCE_TEXTURE;
}

static uint32_t __stdcall SetLOD(Texture9* self, uint32_t lod) {
    (void)lod;
    ++self->calls[TEXTURE_SET_LOD];
    return 0;
}

static uint32_t __stdcall GetLOD(Texture9* self) {
    ++self->calls[TEXTURE_GET_LOD];
    return 0;
}

/* The single level agrees with LockRect, UnlockRect and GetLevelDesc, which refuse any level but
   0. */
static uint32_t __stdcall GetLevelCount(Texture9* self) {
    ++self->calls[TEXTURE_GET_LEVEL_COUNT];
    return 1;
}

static TextureResult __stdcall SetAutoGenFilterType(Texture9* self, uint32_t filter) {
    (void)filter;
    ++self->calls[TEXTURE_SET_AUTO_GEN_FILTER_TYPE];
    return TEXTURE_INVALID_CALL;
}

static uint32_t __stdcall GetAutoGenFilterType(Texture9* self) {
    ++self->calls[TEXTURE_GET_AUTO_GEN_FILTER_TYPE];
    return 0;
}

static void __stdcall GenerateMipSubLevels(Texture9* self) { ++self->calls[TEXTURE_GENERATE_MIP_SUB_LEVELS]; }

static TextureResult __stdcall GetLevelDesc(Texture9* self, uint32_t level, SurfaceDesc* desc) {
    ++self->calls[TEXTURE_GET_LEVEL_DESC];
    /* A refusal leaves `desc` as it was, unlike Texture9_Describe, which gives zeros for another
       level. */
    if (level != 0 || !desc) return TEXTURE_INVALID_CALL;
    *desc = Texture9_Describe(self, level);
    return TEXTURE_OK;
}

/* Refused for level 0 too, which leaves LockRect as the interface's one way to the pixels. */
static TextureResult __stdcall GetSurfaceLevel(Texture9* self, uint32_t level, void** surface) {
    (void)level;
    ++self->calls[TEXTURE_GET_SURFACE_LEVEL];
    if (surface) *surface = NULL;
    return TEXTURE_INVALID_CALL;
}

/* A rectangle inside level 0 (null: all of it) is locked once at a time; the address handed out
 * is that of its top left pixel. */
static TextureResult __stdcall LockRect(Texture9* self, uint32_t level, LockedRect* locked, const PixelRect* rect, uint32_t flags) {
    ++self->calls[TEXTURE_LOCK_RECT];
    /* The request is recorded before it is judged, so these fields describe the latest call,
       granted or not. A null rectangle is recorded as the whole texture with lockHadRect 0. */
    self->lockLevel = level;
    self->lockFlags = flags;
    self->lockHadRect = rect != NULL;
    PixelRect r = {0, 0, self->width, self->height};
    if (rect) r = *rect;
    self->lockRect = r;
    /* Right and bottom are exclusive. In an 8 by 4 texture {7, 3, 8, 4} is the last pixel and
       passes, while {8, 3, 9, 4} fails because left must be below 8. A rectangle of no width or
       height passes. */
    int inside = r.left >= 0 && r.top >= 0 && r.left < self->width && r.top < self->height && r.right >= r.left &&
                 r.bottom >= r.top && r.right <= self->width && r.bottom <= self->height;
    /* A refused lock leaves `*locked` unwritten and an earlier lock in force. */
    if (level != 0 || !locked || !inside || self->locked) return TEXTURE_INVALID_CALL;
    self->locked = 1;
    /* The pitch is that of a whole texture row, however narrow the rectangle. At width 8, a lock
       at column 5, row 2 starts 2 * 32 + 5 * 4 = 84 bytes into the pixels. */
    locked->pitch = self->pitch;
    locked->bits = Texture9_Pixel(self, r.left, r.top);
    return TEXTURE_OK;
}

static TextureResult __stdcall UnlockRect(Texture9* self, uint32_t level) {
    ++self->calls[TEXTURE_UNLOCK_RECT];
    /* Unlocking a texture that is not locked is an error here, where Direct3D's own answers
       D3D_OK. The answer is kept in lastUnlockResult for comparison with what a caller reports. */
    if (level != 0 || !self->locked) return self->lastUnlockResult = TEXTURE_INVALID_CALL;
    self->locked = 0;
    return self->lastUnlockResult = TEXTURE_OK;
}

static TextureResult __stdcall AddDirtyRect(Texture9* self, const PixelRect* rect) {
    ++self->calls[TEXTURE_ADD_DIRTY_RECT];
    /* Only marks of the whole texture are tallied here; one with a rectangle shows in the call
       count alone. */
    if (!rect) ++self->wholeDirtyMarks;
    return TEXTURE_OK;
}

/* Callers reach these by position, so the order is the interface's binary layout. Swapping two
   entries of the same signature, such as GetType and GetLOD, would still compile. */
static const Texture9Vtable textureVtable = {
    QueryInterface,  AddRef,          Release,     GetDevice,  SetPrivateData,       GetPrivateData,
    FreePrivateData, SetPriority,     GetPriority, PreLoad,    GetType,              SetLOD,
    GetLOD,          GetLevelCount,   SetAutoGenFilterType,    GetAutoGenFilterType, GenerateMipSubLevels,
    GetLevelDesc,    GetSurfaceLevel, LockRect,    UnlockRect, AddDirtyRect,
};

/* The caller owns the result and ends it with Texture9_Free. Null comes back for a side outside 1
   to 4096 or when memory runs out. calloc leaves the call counts, the priority and the lock state
   at zero. */
Texture9* Texture9_New(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > 4096 || height > 4096) return NULL;
    Texture9* texture = (Texture9*)calloc(1, sizeof *texture);
    if (!texture) return NULL;
    texture->vtable = &textureVtable;
    texture->width = width;
    texture->height = height;
    texture->pitch = width * 4;
    texture->references = 1;
    texture->memory = (uint8_t*)malloc(PixelBytes(texture) + 2 * GUARD_BYTES);
    if (!texture->memory) {
        free(texture);
        return NULL;
    }
    /* The whole block is filled with the guard value and then the pixels alone are zeroed, which
       leaves the guards standing on both sides. */
    memset(texture->memory, GUARD_VALUE, PixelBytes(texture) + 2 * GUARD_BYTES);
    texture->pixels = texture->memory + GUARD_BYTES;
    memset(texture->pixels, 0, PixelBytes(texture));
    return texture;
}

/* Frees whatever the reference count says. `pixels` points into `memory` and is not freed by
   itself. */
void Texture9_Free(Texture9* texture) {
    if (!texture) return;
    free(texture->memory);
    free(texture);
}

/* Column comes before row, and neither is range checked; LockRect tests its rectangle before it
   calls this. */
uint8_t* Texture9_Pixel(Texture9* texture, int32_t column, int32_t row) {
    return texture->pixels + (size_t)row * (size_t)texture->pitch + (size_t)column * 4;
}

/* Checks both guards in one pass. A stray write that happens to store GUARD_VALUE goes unseen. */
int Texture9_GuardsIntact(const Texture9* texture) {
    const uint8_t* after = texture->pixels + PixelBytes(texture);
    for (int i = 0; i < GUARD_BYTES; ++i) {
        if (texture->memory[i] != GUARD_VALUE || after[i] != GUARD_VALUE) return 0;
    }
    return 1;
}

/* Resets the call counts only; the recorded lock request, wholeDirtyMarks and lastUnlockResult
   keep their values. */
void Texture9_ForgetCalls(Texture9* texture) { memset(texture->calls, 0, sizeof texture->calls); }

SurfaceDesc Texture9_Describe(const Texture9* texture, uint32_t level) {
    SurfaceDesc desc;
    memset(&desc, 0, sizeof desc);
    /* A null texture or a level other than 0 gives a description of zeros. */
    if (!texture || level != 0) return desc;
    desc.format = TEXTURE_FORMAT_A8R8G8B8;
    desc.type = TEXTURE_RESOURCE_SURFACE;
    desc.pool = 1; /* managed */
    desc.width = (uint32_t)texture->width;
    desc.height = (uint32_t)texture->height;
    return desc;
}
