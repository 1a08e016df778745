/*
 * Funnels the lines of all sinks through Emit to one process-wide handler. The call operators turn
 * a number into text on their own stack, which is why a handler may use the texts only during the
 * call.
 */
#include "host/sinks.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace host {
namespace {

void DefaultHandler(void*, const DebugLine& line) {
    const char* level = line.level == SinkLevel::Debug ? "debug" : line.level == SinkLevel::Info ? "info" : "warning";
    std::fprintf(stderr, "%s: %s%s\n", level, line.text, line.second);
}

// Never null: SetDebugMessageHandler puts the default back instead, so Emit calls it unchecked.
DebugMessageHandler currentHandler = DefaultHandler;
void* currentContext = nullptr;

void Emit(SinkLevel level, const char* text, const char* second) {
    DebugLine line{level, text ? text : "", second ? second : ""};
    currentHandler(currentContext, line);
}

}  // namespace

void SetDebugMessageHandler(DebugMessageHandler handler, void* context, DebugMessageHandler* previous,
                            void** previousContext) {
    // The default is reported as null, and null installs it again, so a caller can restore
    // whatever was there by passing both previous values back.
    if (previous) *previous = currentHandler == DefaultHandler ? nullptr : currentHandler;
    if (previousContext) *previousContext = currentContext;
    currentHandler = handler ? handler : DefaultHandler;
    currentContext = handler ? context : nullptr;
}

}  // namespace host

using host::Emit;

void ShowDebugMessage::operator()(const char* text) const { Emit(level_, text, ""); }

void ShowDebugMessage::operator()(const char* text, const char* second) const { Emit(level_, text, second); }

void ShowDebugMessage::operator()(const char* text, std::int32_t number) const {
    // The longest value, -2147483648, takes 11 characters; the last byte is held back because
    // to_chars writes no terminator.
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits - 1, number);
    *result.ptr = '\0';
    Emit(level_, text, digits);
}

void ShowDebugMessage::operator()(const char* text, float number) const {
    char digits[48];
    // Without a precision, to_chars gives the shortest text that reads back as the same float:
    // 0.1f becomes 0.1.
    auto result = std::to_chars(digits, digits + sizeof digits - 1, number);
    *result.ptr = '\0';
    Emit(level_, text, digits);
}
