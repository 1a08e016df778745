#pragma once
// Where the lines of every channel's sinks go: to a handler that the embedding program sets
// (channelhost prints them, tests capture them). DebugLine and DebugMessageHandler are in
// host/private_interface.h.
#include <a3d/sdk.h>

#include "host/private_interface.h"

namespace host {

// Installs `handler` for all sinks of the process and returns the previous one with its context.
// A null handler restores the default, which writes "LEVEL: TEXT" lines to stderr.
void SetDebugMessageHandler(DebugMessageHandler handler, void* context, DebugMessageHandler* previous = nullptr,
                            void** previousContext = nullptr);

}  // namespace host
