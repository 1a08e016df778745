// The message sinks: each line goes to the handler the embedding program set.
#include <charconv>
#include <cstdint>
#include <cstdio>

#include <a3d/sdk.h>

#include "host/highpoly/render_count.h"

namespace highpoly {
namespace {

// Turns each sink call into one line of two texts and passes it to a single handler shared by all
// sinks, by default one that prints to stderr. The call operators format numbers as text and end
// in Emit, which calls the current handler with its context. Number texts sit in a stack buffer,
// so a handler that keeps a line must copy it.
void DefaultHandler(void*, const host::DebugLine& line) {
    const char* level = line.level == SinkLevel::Debug ? "debug" : line.level == SinkLevel::Info ? "info" : "warning";
    std::fprintf(stderr, "%s: %s%s\n", level, line.text, line.second);
}

host::DebugMessageHandler currentHandler = DefaultHandler;
void* currentContext = nullptr;

// No exception of the handler's reaches the channel that wrote the line.
void Emit(SinkLevel level, const char* text, const char* second) noexcept {
    // Null texts become empty ones, so a handler can print both unchecked.
    host::DebugLine line{level, text ? text : "", second ? second : ""};
    try {
        currentHandler(currentContext, line);
    } catch (...) {
        // The line is lost; the channel goes on.
    }
}

}  // namespace

void SetDebugMessageHandler(host::DebugMessageHandler handler, void* context, host::DebugMessageHandler* previous,
                            void** previousContext) {
    // Null stands for the default handler; passing it back later restores that default.
    if (previous) *previous = currentHandler == DefaultHandler ? nullptr : currentHandler;
    if (previousContext) *previousContext = currentContext;
    currentHandler = handler ? handler : DefaultHandler;
    currentContext = handler ? context : nullptr;
}

}  // namespace highpoly

using highpoly::Emit;

void ShowDebugMessage::operator()(const char* text) const noexcept { Emit(level_, text, ""); }

void ShowDebugMessage::operator()(const char* text, const char* second) const noexcept { Emit(level_, text, second); }

void ShowDebugMessage::operator()(const char* text, A3D_SINK_INTEGER number) const noexcept {
    char digits[24];
    // One byte is held back for the terminating zero, which to_chars does not write.
    auto result = std::to_chars(digits, digits + sizeof digits - 1, number);
    *result.ptr = '\0';
    Emit(level_, text, digits);
}

void ShowDebugMessage::operator()(const char* text, float number) const noexcept {
    char digits[48];
    // Writes the shortest text that reads back as the same float: 0.1f gives "0.1".
    auto result = std::to_chars(digits, digits + sizeof digits - 1, number);
    *result.ptr = '\0';
    Emit(level_, text, digits);
}
