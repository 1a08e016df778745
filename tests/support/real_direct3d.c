/* The platform's Direct3D 9 for tests (real_direct3d.h). */
#define COBJMACROS
#include "real_direct3d.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <d3d9.h>

/* Runs a real Direct3D 9 device on a hidden window and reports what a texture holds, either in its
   memory or after being drawn. Opening loads the two libraries, then makes the window, the
   Direct3D object and the device in turn, and any failing step hands the partly filled struct to
   the close function. Textures are made from that device and travel as untyped pointers. One read
   locks the texture itself; the other draws it across the back buffer, copies that to system
   memory and samples the copy. The device must be open for making textures and for the screen
   read. */
struct RealDirect3D {
    HMODULE user32;
    HMODULE d3d9;
    HWND window;
    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
    int32_t width;
    int32_t height;
    uint16_t controlBefore;
    uint16_t controlAfter;
};

/* GetProcAddress returns an untyped pointer, so these types must repeat each function's exact
   parameters and WINAPI convention; a mismatch would corrupt the call. */
typedef HWND(WINAPI* CreateWindowExAFunction)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
typedef BOOL(WINAPI* DestroyWindowFunction)(HWND);
typedef IDirect3D9*(WINAPI* Direct3DCreate9Function)(UINT);

/* Stores the x87 control word straight to memory; fnstcw neither changes it nor checks for pending
   floating-point exceptions. */
static uint16_t ControlWord(void) {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

/* Does nothing without a buffer, and cuts a long message to fit. The code prints as eight hex
   digits, so a failed HRESULT such as D3DERR_INVALIDCALL reads 0x8876086C. */
static void Say(char* why, size_t whySize, const char* what, long code) {
    if (why && whySize) snprintf(why, whySize, "%s (0x%08lX)", what, (unsigned long)code);
}

/* Accepts null and a half-opened struct, since each member is tested first. The order matters: the
   device goes before the object that made it and the window it draws to, and the libraries go last
   because the releases and DestroyWindow run code inside them. */
void RealDirect3D_Close(RealDirect3D* d3d) {
    if (!d3d) return;
    if (d3d->device) IDirect3DDevice9_Release(d3d->device);
    if (d3d->direct3d) IDirect3D9_Release(d3d->direct3d);
    if (d3d->window && d3d->user32) {
        DestroyWindowFunction destroyWindow = (DestroyWindowFunction)(void*)GetProcAddress(d3d->user32, "DestroyWindow");
        if (destroyWindow) destroyWindow(d3d->window);
    }
    if (d3d->d3d9) FreeLibrary(d3d->d3d9);
    if (d3d->user32) FreeLibrary(d3d->user32);
    free(d3d);
}

RealDirect3D* RealDirect3D_Open(int32_t width, int32_t height, char* why, size_t whySize) {
    /* Zeroed memory lets the close function tell what was obtained from what was never reached. */
    RealDirect3D* d3d = (RealDirect3D*)calloc(1, sizeof *d3d);
    if (!d3d) {
        Say(why, whySize, "no memory", 0);
        return NULL;
    }
    d3d->width = width;
    d3d->height = height;
    d3d->user32 = LoadLibraryA("user32.dll");
    d3d->d3d9 = LoadLibraryA("d3d9.dll");
    if (!d3d->user32 || !d3d->d3d9) {
        Say(why, whySize, "user32.dll or d3d9.dll did not load", (long)GetLastError());
        RealDirect3D_Close(d3d);
        return NULL;
    }
    CreateWindowExAFunction createWindow = (CreateWindowExAFunction)(void*)GetProcAddress(d3d->user32, "CreateWindowExA");
    Direct3DCreate9Function create = (Direct3DCreate9Function)(void*)GetProcAddress(d3d->d3d9, "Direct3DCreate9");
    if (!createWindow || !create) {
        Say(why, whySize, "CreateWindowExA or Direct3DCreate9 not found", 0);
        RealDirect3D_Close(d3d);
        return NULL;
    }
    /* A window of a class every process has, never shown. */
    d3d->window = createWindow(0, "STATIC", "Dotdabber test", WS_POPUP, 0, 0, width, height, NULL, NULL, NULL, NULL);
    if (!d3d->window) {
        Say(why, whySize, "no window (is there an X display?)", (long)GetLastError());
        RealDirect3D_Close(d3d);
        return NULL;
    }
    d3d->direct3d = create(D3D_SDK_VERSION);
    if (!d3d->direct3d) {
        Say(why, whySize, "Direct3DCreate9 gave nothing", 0);
        RealDirect3D_Close(d3d);
        return NULL;
    }
    D3DPRESENT_PARAMETERS parameters;
    /* The zeros are settings too: no multisampling, no automatic depth buffer, and a refresh rate
       of 0, which a windowed device requires. */
    memset(&parameters, 0, sizeof parameters);
    parameters.BackBufferWidth = (UINT)width;
    parameters.BackBufferHeight = (UINT)height;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN; /* the desktop's, as a windowed device takes it */
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = d3d->window;
    parameters.Windowed = TRUE;
    /* Without D3DCREATE_FPU_PRESERVE, CreateDevice may lower the x87 precision of the calling
       thread. The two readings sit right around the call so that a difference comes from it alone. */
    d3d->controlBefore = ControlWord();
    HRESULT result = IDirect3D9_CreateDevice(d3d->direct3d, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d3d->window,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &d3d->device);
    d3d->controlAfter = ControlWord();
    if (FAILED(result) || !d3d->device) {
        Say(why, whySize, "CreateDevice failed", (long)result);
        /* Keeps the close function from releasing whatever a failed call left in the pointer. */
        d3d->device = NULL;
        RealDirect3D_Close(d3d);
        return NULL;
    }
    return d3d;
}

uint16_t RealDirect3D_ControlWordBefore(const RealDirect3D* d3d) { return d3d->controlBefore; }
uint16_t RealDirect3D_ControlWordAfter(const RealDirect3D* d3d) { return d3d->controlAfter; }

void* RealDirect3D_CreateTexture(RealDirect3D* d3d, int32_t width, int32_t height, RealTexturePool pool, char* why,
                                 size_t whySize) {
    IDirect3DTexture9* texture = NULL;
    /* Usage and pool change together: Direct3D 9 refuses dynamic usage in the managed pool, and a
       default-pool texture can be locked only when it is dynamic. */
    const DWORD usage = pool == REAL_TEXTURE_DYNAMIC ? D3DUSAGE_DYNAMIC : 0;
    const D3DPOOL where = pool == REAL_TEXTURE_DYNAMIC ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    HRESULT result = IDirect3DDevice9_CreateTexture(d3d->device, (UINT)width, (UINT)height, 1, usage, D3DFMT_A8R8G8B8, where,
                                                    &texture, NULL);
    if (FAILED(result) || !texture) {
        Say(why, whySize, "CreateTexture failed", (long)result);
        return NULL;
    }
    D3DLOCKED_RECT locked;
    result = IDirect3DTexture9_LockRect(texture, 0, &locked, NULL, 0);
    if (FAILED(result)) {
        Say(why, whySize, "the new texture did not lock", (long)result);
        IDirect3DTexture9_Release(texture);
        return NULL;
    }
    /* Cleared row by row because Pitch may exceed the row's own bytes: a width of 3 clears 12
       bytes, then moves on by Pitch. */
    for (int32_t row = 0; row < height; ++row) memset((uint8_t*)locked.pBits + (size_t)row * (size_t)locked.Pitch, 0, (size_t)width * 4);
    IDirect3DTexture9_UnlockRect(texture, 0);
    return texture;
}

void RealDirect3D_ReleaseTexture(void* texture) {
    if (texture) IDirect3DTexture9_Release((IDirect3DTexture9*)texture);
}

/* The sizes are not checked against the texture, so the caller must pass its real ones. When the
   lock fails, `pixels` is left untouched. Rows are packed tightly on the way out, dropping any
   padding the pitch adds. */
int RealDirect3D_ReadTexture(void* texture, int32_t width, int32_t height, uint8_t* pixels) {
    IDirect3DTexture9* t = (IDirect3DTexture9*)texture;
    D3DLOCKED_RECT locked;
    if (FAILED(IDirect3DTexture9_LockRect(t, 0, &locked, NULL, D3DLOCK_READONLY))) return -1;
    for (int32_t row = 0; row < height; ++row)
        memcpy(pixels + (size_t)row * (size_t)width * 4, (const uint8_t*)locked.pBits + (size_t)row * (size_t)locked.Pitch,
               (size_t)width * 4);
    IDirect3DTexture9_UnlockRect(t, 0);
    return 0;
}

/* The field order must match the D3DFVF_XYZRHW | D3DFVF_TEX1 format set before the draw: four
   position floats, then one pair of texture coordinates. */
typedef struct ScreenVertex {
    float x, y, z, rhw;
    float u, v;
} ScreenVertex;

int RealDirect3D_ReadScreen(RealDirect3D* d3d, void* texture, int32_t width, int32_t height, uint8_t* pixels) {
    IDirect3DDevice9* device = d3d->device;
    /* The quad covers the back buffer exactly: pixel centres sit at whole coordinates, so its
     * corners lie half a pixel outside them. */
    const float right = (float)d3d->width - 0.5f, bottom = (float)d3d->height - 0.5f;
    const ScreenVertex quad[4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
        {right, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
        {-0.5f, bottom, 0.0f, 1.0f, 0.0f, 1.0f},
        {right, bottom, 0.0f, 1.0f, 1.0f, 1.0f},
    };
    /* These states stay set on the device afterwards. Together they let texel colours reach the
       target unchanged, with no lighting, culling, depth test, blending or mixing with a vertex
       colour. */
    IDirect3DDevice9_SetRenderState(device, D3DRS_LIGHTING, FALSE);
    IDirect3DDevice9_SetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DDevice9_SetRenderState(device, D3DRS_ZENABLE, D3DZB_FALSE);
    IDirect3DDevice9_SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    IDirect3DDevice9_SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    IDirect3DDevice9_SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    IDirect3DDevice9_SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    IDirect3DDevice9_SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    IDirect3DDevice9_SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    IDirect3DDevice9_SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    IDirect3DDevice9_SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    IDirect3DDevice9_SetTexture(device, 0, (IDirect3DBaseTexture9*)texture);
    IDirect3DDevice9_SetFVF(device, D3DFVF_XYZRHW | D3DFVF_TEX1);
    IDirect3DDevice9_Clear(device, 0, NULL, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0x55, 0x55, 0x55), 1.0f, 0);
    int failed = FAILED(IDirect3DDevice9_BeginScene(device));
    if (!failed) {
        failed = FAILED(IDirect3DDevice9_DrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]));
        /* Ends the scene even when the draw failed, since each successful BeginScene needs its
           EndScene. */
        IDirect3DDevice9_EndScene(device);
    }
    /* A bound texture is referenced by the device; unbinding before the early return lets the
       caller's release really free it. */
    IDirect3DDevice9_SetTexture(device, 0, NULL);
    if (failed) return -1;

    IDirect3DSurface9* backBuffer = NULL;
    IDirect3DSurface9* copy = NULL;
    D3DSURFACE_DESC desc;
    if (FAILED(IDirect3DDevice9_GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return -1;
    int result = -1;
    /* GetRenderTargetData needs a system-memory surface of the same size and format as the target.
       Both accepted formats take 4 bytes a pixel, blue first, which the sampling below relies on;
       any other leaves the result at -1. */
    if (SUCCEEDED(IDirect3DSurface9_GetDesc(backBuffer, &desc)) &&
        (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
        SUCCEEDED(IDirect3DDevice9_CreateOffscreenPlainSurface(device, desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                               &copy, NULL)) &&
        SUCCEEDED(IDirect3DDevice9_GetRenderTargetData(device, backBuffer, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(IDirect3DSurface9_LockRect(copy, &locked, NULL, D3DLOCK_READONLY))) {
            for (int32_t row = 0; row < height; ++row) {
                for (int32_t col = 0; col < width; ++col) {
                    /* The centre of the texel's block of pixels. */
                    const int32_t x = (int32_t)(((int64_t)col * 2 + 1) * d3d->width / (2 * width));
                    /* With 4 rows on a back buffer 64 high, row 1 gives 3 * 64 / 8 = 24, the
                       middle of its block of 16 to 31. The last row gives 56, so the result stays
                       inside the surface. */
                    const int32_t y = (int32_t)(((int64_t)row * 2 + 1) * d3d->height / (2 * height));
                    const uint8_t* source = (const uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch + (size_t)x * 4;
                    uint8_t* target = pixels + ((size_t)row * (size_t)width + (size_t)col) * 4;
                    memcpy(target, source, 3);
                    target[3] = 255;
                }
            }
            IDirect3DSurface9_UnlockRect(copy);
            result = 0;
        }
    }
    /* The copy is null when the chain stopped before making it; the back buffer's reference came
       from GetBackBuffer and must be given back on either outcome. */
    if (copy) IDirect3DSurface9_Release(copy);
    IDirect3DSurface9_Release(backBuffer);
    return result;
}
