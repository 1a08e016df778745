#pragma once
#include <cstdint>

#include "host/host_api.h"

// Which of the host's three message sinks a line was written to.
enum class SinkLevel { Debug, Info, Warning };

// One line as the sink hands it on: the text, and its second part already formatted (a second
// text as it is, an integer in decimal, a float in its shortest round-trip form). `second` is
// empty for a line of one text. Both texts live only for the duration of the handler call.
struct DebugLine {
    SinkLevel level;
    const char* text;
    const char* second;
};

// Receives every line of every sink. Set by the embedding program (channelhost prints, tests
// capture); must not keep the pointers of `line` beyond the call.
using DebugMessageHandler = void (*)(void* context, const DebugLine& line);

// Installs `handler` for all sinks of the process and returns the previous one with its context.
// A null handler restores the default, which writes "LEVEL: TEXT" lines to stderr.
HOST_API void SetDebugMessageHandler(DebugMessageHandler handler, void* context,
                                     DebugMessageHandler* previous = nullptr,
                                     void** previousContext = nullptr);

// A message sink of the host. Each call makes one line; nothing is allocated.
class HOST_API ShowDebugMessage {
public:
    explicit ShowDebugMessage(SinkLevel level) : level_(level) {}

    void operator()(const char* text) const;
    void operator()(const char* text, const char* second) const;
    void operator()(const char* text, std::int32_t number) const;
    void operator()(const char* text, float number) const;

    SinkLevel Level() const { return level_; }

private:
    SinkLevel level_;
};
