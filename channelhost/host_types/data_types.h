#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

// The host's own data channels (host/data_channels.h) as a graph file makes them: each from the
// fields that give its starting content.
namespace channelhost {

// The largest Texture side a graph may ask for, and the most pixels of all its Textures together.
inline constexpr int maxTextureSide = 4096;
inline constexpr std::int64_t maxTexturePixels = std::int64_t{1} << 24;

// "value", and "step" with "wrap" or "until" for a Value that changes after every frame.
A3d_Channel* MakeValue(HostTypeInput& input);
// "text": a text, or null for none.
A3d_Channel* MakeText(HostTypeInput& input);
// "hex": the bytes, two hex digits each.
A3d_Channel* MakeBuffer(HostTypeInput& input);
// "vector": three numbers.
A3d_Channel* MakeVector(HostTypeInput& input);
// "matrix": sixteen numbers.
A3d_Channel* MakeMatrix(HostTypeInput& input);
// "width" and "height", "fill": the colour every pixel starts with, and "png": the file its
// picture is written to when the run ends.
A3d_Channel* MakeTexture(HostTypeInput& input);

}  // namespace channelhost
