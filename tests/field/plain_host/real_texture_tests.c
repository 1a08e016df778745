/* Dotdabber on a texture of Direct3D's own (under Wine, wined3d over Mesa on a virtual X
 * display): every pixel written where the channel says, in memory and on screen, in both pools
 * a host uses, with the x87 as CreateDevice leaves it. Run alone, under a display of its own
 * (plain_host_tests --real-direct3d, tests/support/with_xvfb.sh). */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "data_channels.h"
#include "plain_host_tests.h"
#include "real_direct3d.h"
#include "test_host.h"

enum { TEXTURE_WIDTH = 8, TEXTURE_HEIGHT = 4, SCREEN_SCALE = 4, PIXELS = TEXTURE_WIDTH * TEXTURE_HEIGHT };

/* The colour numbers of each pixel, red, green, blue, alpha, and the bytes they must give. A
 * value of (n + 0.5) / 255 gives the byte n however the product is rounded; pixel 0 takes red
 * 257/255 and green 259/255, whose products 256.99999 and 258.99999 give 0 and 2, where a product
 * rounded to single precision gives 257 and 259, bytes 1 and 3. */
typedef struct PixelColours {
    float values[4];
    uint8_t bytes[4]; /* blue, green, red, alpha, as they lie in memory */
} PixelColours;

static void Colours(PixelColours colours[PIXELS]) {
    for (int p = 0; p < PIXELS; ++p) {
        const int n[4] = {(p * 37 + 11) % 255, (p * 53 + 7) % 255, (p * 71 + 3) % 255, (p * 29 + 200) % 255};
        for (int c = 0; c < 4; ++c) colours[p].values[c] = ((float)n[c] + 0.5f) / 255.0f;
        colours[p].bytes[0] = (uint8_t)n[2];
        colours[p].bytes[1] = (uint8_t)n[1];
        colours[p].bytes[2] = (uint8_t)n[0];
        colours[p].bytes[3] = (uint8_t)n[3];
    }
    colours[0].values[0] = 257.0f / 255.0f;
    colours[0].bytes[2] = 0;
    colours[0].values[1] = 259.0f / 255.0f;
    colours[0].bytes[1] = 2;
}

static int ComparePixels(const char* where, const char* pool, const PixelColours colours[PIXELS], const uint8_t* seen, int alpha) {
    int wrong = 0;
    for (int p = 0; p < PIXELS; ++p) {
        const uint8_t* want = colours[p].bytes;
        const uint8_t* got = seen + p * 4;
        if (memcmp(want, got, alpha ? 4 : 3) != 0 && ++wrong <= 4)
            CheckFail(__FILE__, __LINE__, "%s, %s texture, row %d col %d: %u %u %u %u, not %u %u %u %u", where, pool,
                      p / TEXTURE_WIDTH, p % TEXTURE_WIDTH, got[0], got[1], got[2], got[3], want[0], want[1], want[2], want[3]);
    }
    return wrong;
}

static void WriteEveryPixel(RealDirect3D* d3d, RealTexturePool pool, const char* poolName, const PixelColours colours[PIXELS]) {
    char why[160] = "";
    void* texture = RealDirect3D_CreateTexture(d3d, TEXTURE_WIDTH, TEXTURE_HEIGHT, pool, why, sizeof why);
    if (!texture) {
        CheckFail(__FILE__, __LINE__, "no %s texture: %s", poolName, why);
        return;
    }
    A3d_Channel* dabber = NewInstance(DOTDABBER);
    TextureChannel* target = NewDirect3DTexture("real texture", texture);
    static const char* const names[7] = {"", "row", "col", "R", "G", "B", "A"};
    ValueChannel* children[7] = {NULL};
    for (int slot = 1; slot < 7; ++slot) children[slot] = NewValue(names[slot], 0.0f);
    if (dabber && target) {
        LINK(dabber, 0, target);
        for (int slot = 1; slot < 7; ++slot) LINK(dabber, slot, children[slot]);
        for (int p = 0; p < PIXELS; ++p) {
            Aco_FloatChannel_SetFloat(&children[1]->base.channel, (float)(p / TEXTURE_WIDTH));
            Aco_FloatChannel_SetFloat(&children[2]->base.channel, (float)(p % TEXTURE_WIDTH));
            for (int c = 0; c < 4; ++c) Aco_FloatChannel_SetFloat(&children[3 + c]->base.channel, colours[p].values[c]);
            Run(dabber);
        }
        char width[16], height[16];
        snprintf(width, sizeof width, "%d", TEXTURE_WIDTH);
        snprintf(height, sizeof height, "%d", TEXTURE_HEIGHT);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "intern width  = ", width);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "intern height = ", height);

        uint8_t seen[PIXELS * 4];
        memset(seen, 0xEE, sizeof seen);
        CHECK_INT(RealDirect3D_ReadTexture(texture, TEXTURE_WIDTH, TEXTURE_HEIGHT, seen), 0);
        CHECK_INT(ComparePixels("in memory", poolName, colours, seen, 1), 0);
        memset(seen, 0xEE, sizeof seen);
        CHECK_INT(RealDirect3D_ReadScreen(d3d, texture, TEXTURE_WIDTH, TEXTURE_HEIGHT, seen), 0);
        CHECK_INT(ComparePixels("on screen", poolName, colours, seen, 0), 0);
    }
    /* The destructor's unlock of a texture that is not locked: the line carries the texture's
     * answer, which Direct3D's own gives as D3D_OK. */
    ForgetLines();
    EndInstance(dabber);
    if (dabber) CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "... Unlock destructor ", "0");
    EndChannel(target);
    for (int slot = 1; slot < 7; ++slot) EndChannel(children[slot]);
    RealDirect3D_ReleaseTexture(texture);
}

void DotdabberWritesARealDirect3DTexture(void) {
    PixelColours colours[PIXELS];
    Colours(colours);
    char why[160] = "";
    RealDirect3D* d3d = RealDirect3D_Open(TEXTURE_WIDTH * SCREEN_SCALE, TEXTURE_HEIGHT * SCREEN_SCALE, why, sizeof why);
    if (!d3d) {
        CheckFail(__FILE__, __LINE__, "no Direct3D device: %s", why);
        return;
    }
    /* The device leaves the x87 at single precision (precision control 00), the mode the colours
     * must not depend on. */
    printf("x87 control word: 0x%04X before CreateDevice, 0x%04X after\n", RealDirect3D_ControlWordBefore(d3d),
           RealDirect3D_ControlWordAfter(d3d));
    CHECK_INT(RealDirect3D_ControlWordAfter(d3d) & 0x0300, 0);
    WriteEveryPixel(d3d, REAL_TEXTURE_MANAGED, "managed", colours);
    WriteEveryPixel(d3d, REAL_TEXTURE_DYNAMIC, "default dynamic", colours);
    RealDirect3D_Close(d3d);
}
