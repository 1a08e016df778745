#pragma once
// The host's message sinks, reached through every channel's debugSink, infoSink and
// warningSink.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/readings.h"

// Which of the three sinks a line goes to.
enum class SinkLevel : int32_t { Debug, Info, Warning };

// A message sink: each call writes one line, the text followed directly by its second part (a
// second text as it is, an integer in decimal, a float in its shortest round-trip form). Any
// text may be null (taken as empty); the sink copies what it needs before it returns, so the
// caller's texts need live only for the call. Allocates nothing, never throws, and comes from
// the host: a channel's three are made with it, and a plug-in never makes or copies one. 4
// bytes, on the host's thread like every call.
class A3D_HIGHPOLY_API ShowDebugMessage {
public:
    explicit ShowDebugMessage(SinkLevel level) noexcept : level_(level) {}

    void operator()(const char* text) const noexcept;
    void operator()(const char* text, const char* second) const noexcept;
    void operator()(const char* text, A3D_SINK_INTEGER number) const noexcept;
#if A3D_READING_SINK_INTEGER
    // A 32-bit int goes to the long form, compiled into the caller (the host exports no int
    // form in this reading): without it an int would fit the long and the float form alike.
    __attribute__((always_inline)) void operator()(const char* text, int32_t number) const noexcept {
        (*this)(text, static_cast<long>(number));
    }
#endif
    void operator()(const char* text, float number) const noexcept;

    // Which sink this is.
    SinkLevel Level() const noexcept { return level_; }

private:
    SinkLevel level_;
};
