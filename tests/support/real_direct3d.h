/* The platform's own Direct3D 9 (under Wine, wined3d over OpenGL, on a virtual X display), for
 * the tests that give Dotdabber a real texture: a hidden window with a device, textures in the
 * pools a host uses, and what a texture holds in memory and shows on screen.
 *
 * Written in C for both Windows builds: the MinGW-w64 suite and the field build's C host. Every
 * library is reached through LoadLibrary, so a test program links nothing more for it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RealDirect3D RealDirect3D;

/* Where a texture lives: the managed pool, or the default pool with dynamic usage. */
typedef enum RealTexturePool { REAL_TEXTURE_MANAGED, REAL_TEXTURE_DYNAMIC } RealTexturePool;

/* A hidden window and a HAL device on it, windowed, with software vertex processing and without
 * D3DCREATE_FPU_PRESERVE (as most hosts create theirs), whose back buffer is `width` x `height`.
 * Null when there is none, with the reason in `why`. */
RealDirect3D* RealDirect3D_Open(int32_t width, int32_t height, char* why, size_t whySize);
/* The x87 control word just before and just after CreateDevice. */
uint16_t RealDirect3D_ControlWordBefore(const RealDirect3D* d3d);
uint16_t RealDirect3D_ControlWordAfter(const RealDirect3D* d3d);
void RealDirect3D_Close(RealDirect3D* d3d);

/* An A8R8G8B8 texture of one level in `pool`, its pixels zero, as an IDirect3DTexture9* with one
 * reference; null when the device refuses, with the reason in `why`. */
void* RealDirect3D_CreateTexture(RealDirect3D* d3d, int32_t width, int32_t height, RealTexturePool pool, char* why,
                                 size_t whySize);
void RealDirect3D_ReleaseTexture(void* texture);

/* Level 0 of `texture` as it is in memory: 4 bytes a pixel in memory order (blue, green, red,
 * alpha), row after row, into `pixels` (width * height * 4 bytes). 0 on success. */
int RealDirect3D_ReadTexture(void* texture, int32_t width, int32_t height, uint8_t* pixels);
/* `texture` drawn by the device over its whole back buffer, each texel as a block of pixels
 * (point sampling), and read back from the render target: the colour at the centre of each
 * texel's block, 4 bytes a texel (blue, green, red, and 255: the back buffer keeps no alpha).
 * 0 on success. */
int RealDirect3D_ReadScreen(RealDirect3D* d3d, void* texture, int32_t width, int32_t height, uint8_t* pixels);

#ifdef __cplusplus
}
#endif
