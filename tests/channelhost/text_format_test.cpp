// The texts channelhost writes into its lines: a JSON string of any bytes is valid JSON (a
// strict parser, as Python's json.loads is, takes it) and reads back as the text when that was
// UTF-8; hex and numbers as the trace, status and monitor lines show them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "channelhost/text_format.h"

namespace {

using channelhost::AppendJsonString;

std::string Json(const std::string& text) {
    std::string out = "stale";  // appended to, never replaced
    AppendJsonString(out, text);
    // Skips the five letters of "stale". If the call had replaced the text instead of appending,
    // this cut would remove the first bytes of the JSON and the comparison would fail.
    return out.substr(5);
}

TEST(JsonString, AnyBytesMakeValidJsonAndUtf8ReadsBack) {
    // Texts holding a zero byte are built with an explicit length, since a plain literal would end
    // at that byte: std::string("a\0b", 3) keeps all three bytes.
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
        bool utf8;
    } cases[] = {
        {"plain", "/1/fader1", "\"/1/fader1\"", true},
        {"escapes", "q\"\\\n\r\t", "\"q\\\"\\\\\\n\\r\\t\"", true},
        {"controls and DEL", std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001f\\u007f\"", true},
        {"a zero byte", std::string("a\0b", 3), "\"a\\u0000b\"", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x9B", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x9B\"", true},
        {"the highest code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\"", true},
        {"a byte that begins nothing", "\xFF", "\"\\u00ff\"", false},
        {"a lone continuation byte", "a\x80z", "\"a\\u0080z\"", false},
        {"an overlong zero", "\xC0\x80", "\"\\u00c0\\u0080\"", false},
        {"a surrogate", "\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\"", false},
        {"beyond the highest code point", "\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", false},
        {"a sequence cut at the end", "ok\xE2\x82", "\"ok\\u00e2\\u0082\"", false},
        {"a sequence cut by ASCII", "\xE2\x82z", "\"\\u00e2\\u0082z\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string json = Json(c.text);
        EXPECT_EQ(json, c.expected);
        nlohmann::json parsed;
        // The exact comparison above may fail and the test goes on; a parse failure ends it here,
        // because the checks below need a parsed value.
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(json));
        ASSERT_TRUE(parsed.is_string());
        if (c.utf8) {
            EXPECT_EQ(parsed.get<std::string>(), c.text);
        }
        // A raw newline would split one output line into two.
        EXPECT_EQ(json.find('\n'), std::string::npos);
    }
}

// A plug-in's or a graph's text on a line of its own: every control character (C0, DEL, C1)
// and every byte of no valid UTF-8 escaped as JSON escapes it, everything else as it is,
// quotes and backslashes included.
TEST(PrintableText, ControlCharactersAreEscapedAndTheRestStays) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
        bool plainAscii;  // what the quick test passes
    } cases[] = {
        {"plain, quotes and backslashes", "C:\\dir \"a\" 100%", "C:\\dir \"a\" 100%", true},
        {"line breaks and tabs", "a\nb\r\tc", "a\\nb\\r\\tc", false},
        {"an ESC sequence", "\x1b[2J\x1b]0;title\x07", "\\u001b[2J\\u001b]0;title\\u0007", false},
        {"DEL and a zero byte", std::string("\x7f\0", 2), "\\u007f\\u0000", false},
        {"C1 controls in UTF-8", "\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009b\\u009f", false},
        {"the first characters after them", "\xC2\xA0\xC2\xB0" "C", "\xC2\xA0\xC2\xB0" "C", false},
        {"longer UTF-8", "\xE2\x82\xAC\xF0\x9F\x8E\x9B", "\xE2\x82\xAC\xF0\x9F\x8E\x9B", false},
        {"a raw C1 byte and a byte of no UTF-8", "\x9B" "1m\xFF", "\\u009b1m\\u00ff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = "kept";
        channelhost::AppendPrintable(out, c.text);
        EXPECT_EQ(out, "kept" + c.expected);
        EXPECT_EQ(channelhost::Printable(c.text), c.expected);
        EXPECT_EQ(channelhost::IsPrintable(c.text), c.plainAscii);
    }
}

TEST(HexAndNumbers, AsTheLinesShowThem) {
    const std::uint8_t bytes[] = {0x41, 0x0A, 0xFF};
    std::string out;
    channelhost::AppendHex(out, bytes, 3);
    // A length of zero must add nothing, so the blank follows the first FF directly.
    channelhost::AppendHex(out, bytes, 0);
    out.push_back(' ');
    channelhost::AppendHex(out, bytes, 3, udp::HexLetters::lower);
    // Capital letters are the default, and 0x0A keeps its leading zero.
    EXPECT_EQ(out, "410AFF 410aff");

    struct Case {
        float value;
        // The shortest text that still names the float: 0.1f is really about 0.100000001, yet
        // "0.1" is expected, and 2 to the 24th comes without an exponent.
        const char* expected;
    } cases[] = {
        {0.1f, "0.1"},
        {16777216.0f, "16777216"},
        {-2.5f, "-2.5"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        std::string text;
        channelhost::AppendNumber(text, c.value);
        EXPECT_EQ(text, c.expected);
    }
}

}  // namespace
