// Dotdabber on a texture of Direct3D's own (under Wine, wined3d over Mesa on a virtual X
// display, tests/support/with_xvfb.sh): every pixel written where the channel says, in memory and
// on screen, in both pools a host uses, with the x87 as CreateDevice leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channels.h"
#include "tests/support/real_direct3d.h"
#include "tests/support/sink_capture.h"
#include "texture/dotdabber.h"

namespace {

using testing_support::MakeChannel;

constexpr int width = 8;
constexpr int height = 4;
constexpr int screenScale = 4;
constexpr int pixels = width * height;

// The colour values of each pixel (red, green, blue, alpha) and the bytes they must give, blue,
// green, red, alpha as they lie in memory. A value of (n + 0.5) / 255 gives the byte n however
// the product is rounded; pixel 0 takes red 257/255 and green 259/255, whose products 256.99999
// and 258.99999 give 0 and 2, where a product rounded to single precision gives 1 and 3.
struct PixelColours {
    std::array<float, 4> values;
    std::array<std::uint8_t, 4> bytes;
};

std::vector<PixelColours> Colours() {
    std::vector<PixelColours> colours(pixels);
    for (int p = 0; p < pixels; ++p) {
        const int n[4] = {(p * 37 + 11) % 255, (p * 53 + 7) % 255, (p * 71 + 3) % 255, (p * 29 + 200) % 255};
        for (int c = 0; c < 4; ++c) colours[p].values[c] = (static_cast<float>(n[c]) + 0.5f) / 255.0f;
        colours[p].bytes = {static_cast<std::uint8_t>(n[2]), static_cast<std::uint8_t>(n[1]), static_cast<std::uint8_t>(n[0]),
                            static_cast<std::uint8_t>(n[3])};
    }
    colours[0].values[0] = 257.0f / 255.0f;
    colours[0].bytes[2] = 0;
    colours[0].values[1] = 259.0f / 255.0f;
    colours[0].bytes[1] = 2;
    return colours;
}

class RealTextureTest : public ::testing::TestWithParam<RealTexturePool> {
protected:
    void SetUp() override {
        char why[160] = "";
        d3d = RealDirect3D_Open(width * screenScale, height * screenScale, why, sizeof why);
        ASSERT_NE(d3d, nullptr) << "no Direct3D device: " << why;
    }
    void TearDown() override { RealDirect3D_Close(d3d); }

    RealDirect3D* d3d = nullptr;
};

TEST_P(RealTextureTest, DotdabberWritesEveryPixelWhereItSays) {
    // The device leaves the x87 at single precision (precision control 00), the mode the colours
    // must not depend on.
    EXPECT_EQ(RealDirect3D_ControlWordAfter(d3d) & 0x0300, 0) << std::hex << RealDirect3D_ControlWordAfter(d3d);
    const std::vector<PixelColours> colours = Colours();
    char why[160] = "";
    void* made = RealDirect3D_CreateTexture(d3d, width, height, GetParam(), why, sizeof why);
    ASSERT_NE(made, nullptr) << why;
    auto* texture = static_cast<IDirect3DTexture9*>(made);

    testing_support::SinkCapture sinks;
    host::TextureChannel textureChild;
    texture->AddRef();  // the channel's reference; the test keeps its own
    textureChild.AdoptTexture(texture);
    host::ValueChannel children[7];
    std::unique_ptr<Dotdabber> dab = MakeChannel<Dotdabber>();
    ASSERT_EQ(host::LinkChild(*dab, Dotdabber::textureSlot, &textureChild), host::LinkResult::Linked);
    for (int slot = 1; slot < 7; ++slot) ASSERT_EQ(host::LinkChild(*dab, slot, &children[slot]), host::LinkResult::Linked);
    for (int p = 0; p < pixels; ++p) {
        children[Dotdabber::rowSlot].SetFloat(static_cast<float>(p / width));
        children[Dotdabber::columnSlot].SetFloat(static_cast<float>(p % width));
        for (int c = 0; c < 4; ++c) children[Dotdabber::redSlot + c].SetFloat(colours[p].values[c]);
        dab->CallChannel();
    }

    std::vector<std::uint8_t> memory(pixels * 4, 0xEE), screen(pixels * 4, 0xEE);
    ASSERT_EQ(RealDirect3D_ReadTexture(texture, width, height, memory.data()), 0);
    ASSERT_EQ(RealDirect3D_ReadScreen(d3d, texture, width, height, screen.data()), 0);
    for (int p = 0; p < pixels; ++p) {
        SCOPED_TRACE(testing::Message() << "row " << p / width << " col " << p % width);
        const std::uint8_t* want = colours[p].bytes.data();
        EXPECT_EQ((std::array<int, 4>{memory[p * 4], memory[p * 4 + 1], memory[p * 4 + 2], memory[p * 4 + 3]}),
                  (std::array<int, 4>{want[0], want[1], want[2], want[3]}));
        // The back buffer keeps no alpha.
        EXPECT_EQ((std::array<int, 3>{screen[p * 4], screen[p * 4 + 1], screen[p * 4 + 2]}), (std::array<int, 3>{want[0], want[1], want[2]}));
    }

    // The destructor unlocks a texture that is not locked; Direct3D's own answers D3D_OK.
    sinks.Clear();
    dab.reset();
    const std::vector<std::string> lines = sinks.Texts(SinkLevel::Debug);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "... Unlock destructor 0"), lines.end());
    textureChild.ReleaseTexture();
    RealDirect3D_ReleaseTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(BothPools, RealTextureTest, ::testing::Values(REAL_TEXTURE_MANAGED, REAL_TEXTURE_DYNAMIC),
                         [](const ::testing::TestParamInfo<RealTexturePool>& info) {
                             return info.param == REAL_TEXTURE_MANAGED ? std::string("Managed") : std::string("DefaultDynamic");
                         });

}  // namespace
