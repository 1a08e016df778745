#pragma once
#include <optional>
#include <string>
#include <string_view>

// A test of a channel's value against a number, as a graph file writes it: "> 0", "!= 0",
// "<= -1". The channels answer a count on success, 0 when there was nothing to do and a
// negative number on failure, so "> 0" reads "a datagram arrived" or "a message was decoded",
// and "< 0" "it failed".
namespace channelhost {

struct Condition {
    enum class Op { Above, AtLeast, Below, AtMost, Equal, NotEqual };
    Op op = Op::NotEqual;
    float operand = 0.0f;

    bool Holds(float value) const;
    // "> 0"
    std::string Text() const;

    // The condition `text` writes, or nothing with the reason in `problem`.
    static std::optional<Condition> Parse(std::string_view text, std::string& problem);
};

}  // namespace channelhost
