#pragma once
// Where the lines of every channel's sinks go: to a handler that the embedding program sets
// (channelhost prints them, tests capture them).
#include <a3d/sdk.h>

namespace host {

// One line as the sink hands it on: the text, and its second part already formatted (a second
// text as it is, an integer in decimal, a float in its shortest round-trip form). `second` is
// empty for a line of one text. Both texts live only for the duration of the handler call.
struct DebugLine {
    SinkLevel level;
    const char* text;
    const char* second;
};

// Receives every line of every sink. Must not keep the pointers of `line` beyond the call.
using DebugMessageHandler = void (*)(void* context, const DebugLine& line);

// Installs `handler` for all sinks of the process and returns the previous one with its context.
// A null handler restores the default, which writes "LEVEL: TEXT" lines to stderr.
A3D_API void SetDebugMessageHandler(DebugMessageHandler handler, void* context, DebugMessageHandler* previous = nullptr,
                                    void** previousContext = nullptr);

}  // namespace host
