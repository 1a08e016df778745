#pragma once
// The texture object of a Texture child: Direct3D 9's IDirect3DTexture9, a COM interface.
//
// On Windows this is the platform's own declaration (<d3d9.h>). Elsewhere, where there is no
// Direct3D, the same interface is declared here with the same records, the same result codes and
// the same slot order, so that a plug-in's texture code reads the same everywhere:
//
//   IUnknown               0 QueryInterface  1 AddRef  2 Release
//   IDirect3DResource9     3 GetDevice  4 SetPrivateData  5 GetPrivateData  6 FreePrivateData
//                          7 SetPriority  8 GetPriority  9 PreLoad  10 GetType
//   IDirect3DBaseTexture9  11 SetLOD  12 GetLOD  13 GetLevelCount  14 SetAutoGenFilterType
//                          15 GetAutoGenFilterType  16 GenerateMipSubLevels
//   IDirect3DTexture9      17 GetLevelDesc  18 GetSurfaceLevel  19 LockRect  20 UnlockRect
//                          21 AddDirtyRect
//
// On 32-bit Windows every operation is __stdcall with `this` as its first argument. As COM's
// operations, none throws.
#if defined(_WIN32)
#  include <d3d9.h>
#else
#  include <stdint.h>

#  include "a3d/guid.h"

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef const GUID& REFIID;
typedef const GUID& REFGUID;

#  define STDMETHODCALLTYPE

#  define S_OK ((HRESULT)0)
#  define E_NOINTERFACE ((HRESULT)0x80004002u)
#  define E_POINTER ((HRESULT)0x80004003u)
#  define D3D_OK S_OK
#  define D3DERR_NOTFOUND ((HRESULT)0x88760866u)
#  define D3DERR_INVALIDCALL ((HRESULT)0x8876086Cu)

// A rectangle in pixels: left, top, right, bottom.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Pixel formats, with Direct3D's numbers (those this system names).
enum D3DFORMAT {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,  // 4 bytes per pixel: blue, green, red, alpha in memory
    D3DFMT_X8R8G8B8 = 22,  // 4 bytes per pixel, the fourth unused
    D3DFMT_R5G6B5 = 23,    // 2 bytes per pixel
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_L8 = 50,        // 1 byte per pixel
    D3DFMT_G16R16F = 112,
    D3DFMT_R32F = 114,
    D3DFMT_FORCE_DWORD = 0x7fffffff
};

enum D3DRESOURCETYPE {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
    D3DRTYPE_FORCE_DWORD = 0x7fffffff
};

enum D3DPOOL {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
    D3DPOOL_FORCE_DWORD = 0x7fffffff
};

enum D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_FORCE_DWORD = 0x7fffffff };

enum D3DTEXTUREFILTERTYPE {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_FORCE_DWORD = 0x7fffffff
};

// The description of one texture level: eight 32-bit fields, width and height last.
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

// What a successful lock hands out: the row pitch in bytes and the address of the rectangle's
// first pixel.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// The interface identities QueryInterface answers to.
inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IDirect3DResource9{0x05EEC05D, 0x8F7D, 0x4362, {0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04}};
inline constexpr GUID IID_IDirect3DBaseTexture9{0x580CA87E, 0x1D3C, 0x4D54, {0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE}};
inline constexpr GUID IID_IDirect3DTexture9{0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};

struct IDirect3DDevice9;
struct IDirect3DSurface9;

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() noexcept = 0;
    virtual ULONG STDMETHODCALLTYPE Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

struct IDirect3DResource9 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) noexcept = 0;
    virtual DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) noexcept = 0;
    virtual DWORD STDMETHODCALLTYPE GetPriority() noexcept = 0;
    virtual void STDMETHODCALLTYPE PreLoad() noexcept = 0;
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() noexcept = 0;

protected:
    ~IDirect3DResource9() = default;
};

struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
    virtual DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) noexcept = 0;
    virtual DWORD STDMETHODCALLTYPE GetLOD() noexcept = 0;
    virtual DWORD STDMETHODCALLTYPE GetLevelCount() noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) noexcept = 0;
    virtual D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() noexcept = 0;
    virtual void STDMETHODCALLTYPE GenerateMipSubLevels() noexcept = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) noexcept = 0;
    virtual HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* rect) noexcept = 0;

protected:
    ~IDirect3DTexture9() = default;
};
#endif
