#pragma once
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "udp/hex_text.h"

// How channelhost writes values into its lines, one way each, for the graph host's trace,
// status and problem lines and the OSC tools' alike. Each appends to a string whose storage it
// reuses, so that a steady trace allocates nothing.
namespace channelhost {

// Appends `text` as a JSON string, in quotes: valid UTF-8 as it is; quotes, backslashes and
// control characters (DEL included) escaped; each byte that is not part of valid UTF-8 as
// \u00XX. Any bytes make valid JSON that never breaks a line, and UTF-8 reads back as it was.
void AppendJsonString(std::string& out, std::string_view text);

// Appends `text` for a line of channelhost's output: as it is, except that each control
// character (C0, DEL, and C1 from U+0080 to U+009F) and each byte that is not part of valid
// UTF-8 is written as JSON escapes it (\n, \r, \t, \u001b), so that a plug-in's or a graph's
// text can neither break the line nor reach the terminal as a command. Quotes and backslashes
// stay as they are.
void AppendPrintable(std::string& out, std::string_view text);
std::string Printable(std::string_view text);
// Whether `text` is plain printable ASCII, which AppendPrintable writes unchanged (the quick
// test before it).
bool IsPrintable(std::string_view text);

// `text` as valid UTF-8: valid UTF-8 as it is, each byte that is not part of it as the character
// U+00XX, the one AppendJsonString escapes it as. For texts a JSON library must take whole.
std::string ValidUtf8(std::string_view text);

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

// The whole numbers every JSON reader holds exactly: a double's integers, those within
// ±(2^53 - 1), JavaScript's Number.MAX_SAFE_INTEGER.
inline constexpr std::int64_t largestExactJsonInteger = (std::int64_t{1} << 53) - 1;

// Appends a whole number for JSON: as a number when every reader keeps it exactly, else as a
// string of its decimal digits ("18446744073709551615"), which jq, JavaScript's BigInt and
// Python read back exactly where a number would be rounded to the nearest double.
template <typename Whole>
void AppendJsonWholeNumber(std::string& out, Whole value) {
    bool exact;
    if constexpr (std::is_signed_v<Whole>)
        exact = value >= -largestExactJsonInteger && value <= largestExactJsonInteger;
    else
        exact = value <= static_cast<std::uint64_t>(largestExactJsonInteger);
    if (!exact) out.push_back('"');
    AppendNumber(out, value);
    if (!exact) out.push_back('"');
}

}  // namespace channelhost
