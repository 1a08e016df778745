#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <a3d/sdk.h>

#include "frame/plugin_frame.h"
#include "host/channel_ops.h"
#include "host/sinks.h"
#include "tests/support/channels.h"

// What every fuzz target shares: channels made the way the host makes them, sinks that take
// every line without printing it, and a hard stop with a reason when an invariant breaks (the
// fuzzer records the input that did it).
namespace fuzzing {

// Stops the run: a broken invariant is a finding just like a crash.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                    \
    do {                                                         \
        if (!(condition)) ::fuzzing::Fail(#condition);           \
    } while (0)

// Takes every sink line, reading both texts to their end so that an unterminated text shows up
// under the address sanitizer, and counts them.
struct SinkCounter {
    static inline std::size_t lines = 0;
    static void Handle(void*, const host::DebugLine& line) {
        FUZZ_CHECK(line.text != nullptr && line.second != nullptr);
        volatile std::size_t length = std::strlen(line.text) + std::strlen(line.second);
        (void)length;
        ++lines;
    }
    static void Install() { host::SetDebugMessageHandler(&SinkCounter::Handle, nullptr); }
};

// A plug-in channel constructed directly and told its type as the host does after InitDLL.
using testing_support::MakeChannel;

// Reads a text child's current text to its end (the host promises NUL termination; a channel
// that handed it an unterminated text would show up here).
inline std::size_t TextLength(const char* text) { return text ? std::strlen(text) : 0; }

}  // namespace fuzzing
