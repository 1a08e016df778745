#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"

// The value, vector and matrix scratch that the frame gives a value channel, with their byte
// sizes. The decoders keep them for the frame's sake and never use them: they are zero from
// construction and nothing writes them.
struct ScratchFields {
    float value = 0.0f;
    std::int32_t valueSize = 4;
    frame::Vector3 vector{};
    std::int32_t vectorSize = 12;
    frame::Matrix16 matrix{};
    std::int32_t matrixSize = 64;
};
