#pragma once
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "udp/hex_text.h"

// How channelhost writes values into its lines, one way each, for the graph host's trace,
// status and problem lines and the OSC tools' alike. Each appends to a string whose storage it
// reuses, so that a steady trace allocates nothing.
namespace channelhost {

// Appends `text` as a JSON string, in quotes: valid UTF-8 as it is; quotes, backslashes and
// control characters (DEL included) escaped; each byte that is not part of valid UTF-8 as
// \u00XX. Any bytes make valid JSON that never breaks a line, and UTF-8 reads back as it was.
void AppendJsonString(std::string& out, std::string_view text);

// Appends the hex digits of the `size` bytes at `data`, two a byte, without separators.
void AppendHex(std::string& out, const std::uint8_t* data, std::size_t size,
               udp::HexLetters letters = udp::HexLetters::upper);

// Appends the shortest text that reads back as `value` (std::to_chars): 0.1, 16777216, -3,
// nan, -inf.
template <typename Number>
void AppendNumber(std::string& out, Number value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace channelhost
