#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"

// Writes one RGBA pixel, at a row and column taken from Value children, into level 0 of the
// texture of a Texture child. The texture is locked only around that one pixel, and its size is
// read once per texture object, not per evaluation.
class PLUGIN_API Dotdabber : public A3d_Channel {
public:
    static const frame::PluginDefinition definition;

    // The child slots by number.
    static constexpr std::int32_t textureSlot = 0;
    static constexpr std::int32_t rowSlot = 1;
    static constexpr std::int32_t columnSlot = 2;
    static constexpr std::int32_t redSlot = 3;
    static constexpr std::int32_t greenSlot = 4;
    static constexpr std::int32_t blueSlot = 5;
    static constexpr std::int32_t alphaSlot = 6;

    Dotdabber();
    Dotdabber(const Dotdabber&);
    Dotdabber& operator=(const Dotdabber&);
    ~Dotdabber() override;

    void CallChannel() noexcept override;
    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;

private:
    // Reads the size and format of level 0 of `texture`, the texture of `textureChild`.
    void Measure(const frame::TextureChild& textureChild, const IDirect3DTexture9* texture);

    std::int32_t internWidth = 0;
    std::int32_t internHeight = 0;
    bool initialPending = true;
    // The texture object the dimensions were read from. Only compared, never used: a texture
    // that replaces it has its own size, which must be read before anything is written into it.
    // A replacement that the host places at the very same address goes unseen; the lock, which
    // refuses a pixel outside the level, is then what keeps the write inside the texture.
    const IDirect3DTexture9* measuredTexture = nullptr;
    // Whether the measured texture takes our 4-byte pixels and has any.
    bool textureUsable = false;
};
