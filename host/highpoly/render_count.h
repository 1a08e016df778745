#pragma once
// HighPoly's own: the frame counter that CheckRenderCount compares against, and where the sinks'
// lines go. The host's programs reach both through the private interface.
#include <cstdint>

#include "host/private_interface.h"

namespace highpoly {

std::uint64_t CurrentRenderCount();
void AdvanceRenderCount();

void SetDebugMessageHandler(host::DebugMessageHandler handler, void* context, host::DebugMessageHandler* previous,
                            void** previousContext);

}  // namespace highpoly
