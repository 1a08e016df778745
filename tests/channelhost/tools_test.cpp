// The OSC tools' parts in-process: how the monitor shows each kind of datagram, the messages
// send builds (beside liblo's serialisation of the same message), and the pcap recordings.
#include <gtest/gtest.h>

#include <lo/lo.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "channelhost/text_format.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/osc_describe.h"
#include "channelhost/tools/replay_schedule.h"
#include "channelhost/tools/stream_framing.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"
#include "osc/wire_format.h"
#include "tests/support/packet_bytes.h"

namespace {

using channelhost::tools::DescribeDatagram;
using channelhost::tools::LineFormat;
using testing_support::Bytes;
using testing_support::OscBytes;

// 2026-01-02T03:04:05.5Z as a time tag, and "now" one second before it.
constexpr std::uint64_t someTime = ((1767323045ull + oscwire::secondsFrom1900To1970) << 32) | 0x80000000u;
// The upper 32 bits of a time tag count whole seconds and the lower 32 a binary fraction, so
// taking off 1 << 32 moves it by exactly one second and keeps the fraction 0x80000000, which is
// half a second. With this fixed clock a datagram tagged someTime shows "(+1.000 s)" on every run.
constexpr std::uint64_t aSecondBefore = someTime - (1ull << 32);

// Runs one datagram through DescribeDatagram with a fixed sender and a fixed clock, so the
// expected lines can be written out as constants. The result may hold several lines, one for each
// message or error.
std::string Describe(const Bytes& bytes, LineFormat format) {
    std::string out;
    DescribeDatagram(out, bytes.data(), bytes.size(), "127.0.0.1:50123", format, aSecondBefore);
    return out;
}

// One row of the table: a datagram and the complete output expected for it in both formats,
// newlines included. The label goes into the failure message, since all rows share one loop.
struct Shown {
    const char* label;
    Bytes datagram;
    std::string text;  // the monitor's text lines
    std::string json;  // its --json lines
};

std::vector<Shown> ShownCases() {
    // The message is 24 bytes: 4 for the address, 8 for ",ifs" with its padding, and 4 for each of
    // the three arguments. The "cut short" row drops the last two, which gives the 22 bytes its
    // error line names.
    const Bytes abc = OscBytes().String("/a").String(",ifs").Int32(1).Float(2.5f).String("x");
    // Each JSON line is a raw string followed by an ordinary "\n" literal, because a raw string
    // would keep the backslash and the n as two characters. Time tag 1 is the one shown as
    // "immediately". The empty nested bundle is tagged half a second before the fixed clock, 04.5
    // s - 0.5 s = 04.0 s, hence "(-0.500 s)".
    return {
        {"the issue's example", abc, "127.0.0.1:50123 /a ifs 1 2.5 \"x\"\n",
         R"({"from": "127.0.0.1:50123", "address": "/a", "types": "ifs", "args": [1, 2.5, "x"]})" "\n"},
        {"no arguments", OscBytes().String("/go").String(","), "127.0.0.1:50123 /go\n",
         R"({"from": "127.0.0.1:50123", "address": "/go", "types": "", "args": []})" "\n"},
        {"every other type",
         OscBytes().String("/t").String(",bhtdScrmTFNI")
             .Int32(3).Raw(Bytes{0x0a, 0x0b, 0x0c, 0}).Big64(static_cast<std::uint64_t>(-5)).Big64(someTime)
             .Big64(0x3FF8000000000000ull).String("sym").Int32('q').Big32(0xFF008040u).Big32(0x00904060u),
         "127.0.0.1:50123 /t bhtdScrmTFNI <0a0b0c> -5 2026-01-02T03:04:05.500000Z (+1.000 s) 1.5 \"sym\" 'q' "
         "rgba(255,0,128,64) midi(0,144,64,96) true false nil inf\n",
         R"({"from": "127.0.0.1:50123", "address": "/t", "types": "bhtdScrmTFNI", "args": [{"blob": "0a0b0c"}, -5, )"
         R"({"timetag": ")" + std::to_string(someTime) + R"("}, 1.5, {"symbol": "sym"}, {"char": "q"}, )"
         R"({"rgba": [255, 0, 128, 64]}, {"midi": [0, 144, 64, 96]}, true, false, null, "inf"]})" "\n"},
        {"arrays, nested and empty", OscBytes().String("/arr").String(",i[f[]s]").Int32(1).Float(0.5f).String("in"),
         "127.0.0.1:50123 /arr i[f[]s] 1 [ 0.5 [ ] \"in\" ]\n",
         R"({"from": "127.0.0.1:50123", "address": "/arr", "types": "i[f[]s]", "args": [1, [0.5, [], "in"]]})" "\n"},
        {"floats JSON has no number for",
         OscBytes().String("/n").String(",fff").Float(std::nanf("")).Float(HUGE_VALF).Float(-HUGE_VALF),
         "127.0.0.1:50123 /n fff nan inf -inf\n",
         R"({"from": "127.0.0.1:50123", "address": "/n", "types": "fff", "args": ["nan", "inf", "-inf"]})" "\n"},
        {"texts that need escaping, and bytes that are not UTF-8",
         OscBytes().String("/a b").String(",s").String("q\"\\\n\x01 \xC3\xA9 \xFF"),
         "127.0.0.1:50123 \"/a b\" s \"q\\\"\\\\\\n\\u0001 \xC3\xA9 \\u00ff\"\n",
         R"({"from": "127.0.0.1:50123", "address": "/a b", "types": "s", "args": ["q\"\\\n\u0001 )" "\xC3\xA9"
         R"( \u00ff"]})" "\n"},
        {"a bundle of two, one nested, with their time tags",
         OscBytes().BundleHeader(1).Element(OscBytes().String("/one").String(",i").Int32(1))
             .Element(OscBytes().BundleHeader(someTime).Element(OscBytes().String("/two").String(",")))
             .Element(OscBytes().BundleHeader(aSecondBefore - (1ull << 31))),
         "127.0.0.1:50123 #bundle immediately /one i 1\n"
         "127.0.0.1:50123 #bundle immediately #bundle 2026-01-02T03:04:05.500000Z (+1.000 s) /two\n"
         "127.0.0.1:50123 #bundle immediately #bundle 2026-01-02T03:04:04.000000Z (-0.500 s) (no elements)\n",
         R"({"from": "127.0.0.1:50123", "address": "/one", "types": "i", "args": [1], "bundle": [1]})" "\n"
         R"({"from": "127.0.0.1:50123", "address": "/two", "types": "", "args": [], "bundle": [1, ")" +
             std::to_string(someTime) + "\"]}\n" + R"({"from": "127.0.0.1:50123", "elements": 0, "bundle": [1, ")" +
             std::to_string(aSecondBefore - (1ull << 31)) + "\"]}\n"},
        {"not OSC", OscBytes().Raw("junk"),
         "127.0.0.1:50123 error: not OSC: begins with byte 0x6a, not '/' or '#' (4 bytes): 6a756e6b\n",
         R"({"from": "127.0.0.1:50123", "error": "not OSC: begins with byte 0x6a, not '/' or '#'", "hex": "6a756e6b"})" "\n"},
        {"empty", Bytes{}, "127.0.0.1:50123 error: not OSC: an empty datagram (0 bytes)\n",
         R"({"from": "127.0.0.1:50123", "error": "not OSC: an empty datagram", "hex": ""})" "\n"},
        {"cut short", Bytes(abc.begin(), abc.end() - 2),
         "127.0.0.1:50123 error: malformed: cut short or padded wrong, its size is not a multiple of 4 (22 bytes): "
         "2f6100002c6966730000000000000001402000007800\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: cut short or padded wrong, its size is not a multiple of 4", )"
         R"("hex": "2f6100002c6966730000000000000001402000007800"})" "\n"},
        {"arguments missing", OscBytes().String("/a").String(",ii").Int32(1),
         "127.0.0.1:50123 error: malformed: the arguments reach past the end of the message (12 bytes): 2f6100002c69690000000001\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: the arguments reach past the end of the message", "hex": "2f6100002c69690000000001"})" "\n"},
        // Found by fuzzing oscpack's reader, which took this for a message with a blob and then
        // read past the datagram: the type tags must follow the address's padding.
        {"padding that is not zero, type tags out of place",
         OscBytes().Raw(Bytes{0x2f, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00}).String(",b").String(",f").Big32(0x3F814000u),
         "127.0.0.1:50123 error: malformed: the type tags do not begin with ',' (20 bytes): "
         "2f00ffffffff00002c6200002c6600003f814000\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: the type tags do not begin with ','", )"
         R"("hex": "2f00ffffffff00002c6200002c6600003f814000"})" "\n"},
        {"a blob that says it is longer than the message", OscBytes().String("/b").String(",b").Int32(0x7FFFFFF0).Int32(1),
         "127.0.0.1:50123 error: malformed: a blob of 2147483632 bytes reaches past the end of the message (16 bytes): "
         "2f6200002c6200007ffffff000000001\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: a blob of 2147483632 bytes reaches past the end of the message", )"
         R"("hex": "2f6200002c6200007ffffff000000001"})" "\n"},
        {"a string argument without its end", OscBytes().String("/s").String(",s").Raw("abcd"),
         "127.0.0.1:50123 error: malformed: a string argument has no end (12 bytes): 2f7300002c73000061626364\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: a string argument has no end", "hex": "2f7300002c73000061626364"})" "\n"},
        {"an array that does not close", OscBytes().String("/a").String(",[i").Int32(1),
         "127.0.0.1:50123 error: malformed: a '[' in the type tags is not closed by a ']' (12 bytes): 2f6100002c5b690000000001\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: a '[' in the type tags is not closed by a ']'", "hex": "2f6100002c5b690000000001"})" "\n"},
        {"unknown type tag", OscBytes().String("/a").String(",x").Int32(1),
         "127.0.0.1:50123 error: malformed: unknown type tag 'x' (12 bytes): 2f6100002c78000000000001\n",
         R"({"from": "127.0.0.1:50123", "error": "malformed: unknown type tag 'x'", "hex": "2f6100002c78000000000001"})" "\n"},
        {"a good element, then one whose size lies: the walk ends there",
         OscBytes().BundleHeader(1).Element(OscBytes().String("/ok").String(",")).Int32(400).String("/x"),
         "127.0.0.1:50123 #bundle immediately /ok\n"
         "127.0.0.1:50123 error: bundle element 2: malformed: its size says 400 bytes, 4 are left (36 bytes): "
         "2362756e646c65000000000000000001000000082f6f6b002c000000000001902f780000\n",
         R"({"from": "127.0.0.1:50123", "address": "/ok", "types": "", "args": [], "bundle": [1]})" "\n"
         R"({"from": "127.0.0.1:50123", "error": "bundle element 2: malformed: its size says 400 bytes, 4 are left", )"
         R"("hex": "2362756e646c65000000000000000001000000082f6f6b002c000000000001902f780000"})" "\n"},
        {"a bundle element that is not OSC, between two good ones",
         OscBytes().BundleHeader(1).Element(OscBytes().String("/1").String(",")).Element(OscBytes().Raw("????"))
             .Element(OscBytes().String("/3").String(",")),
         "127.0.0.1:50123 #bundle immediately /1\n"
         "127.0.0.1:50123 error: bundle element 2: not OSC: begins with byte 0x3f, not '/' or '#' (48 bytes): "
         "2362756e646c65000000000000000001000000082f3100002c000000000000043f3f3f3f000000082f3300002c000000\n"
         "127.0.0.1:50123 #bundle immediately /3\n",
         R"({"from": "127.0.0.1:50123", "address": "/1", "types": "", "args": [], "bundle": [1]})" "\n"
         R"({"from": "127.0.0.1:50123", "error": "bundle element 2: not OSC: begins with byte 0x3f, not '/' or '#'", )"
         R"("hex": "2362756e646c65000000000000000001000000082f3100002c000000000000043f3f3f3f000000082f3300002c000000"})" "\n"
         R"({"from": "127.0.0.1:50123", "address": "/3", "types": "", "args": [], "bundle": [1]})" "\n"},
    };
}

// Compares the whole output and not parts of it, so a change to spacing, key order, escaping or
// wording in the monitor has to be made in the table too. Scripts that read the monitor's lines
// would see the same change.
TEST(MonitorLines, EachKindOfDatagramShowsAsDocumented) {
    for (const Shown& c : ShownCases()) {
        EXPECT_EQ(Describe(c.datagram, LineFormat::text), c.text) << c.label;
        const std::string json = Describe(c.datagram, LineFormat::json);
        EXPECT_EQ(json, c.json) << c.label;
        // Every line is a JSON object on its own.
        std::size_t start = 0;
        // Walks the output from newline to newline and checks each piece by itself. The parser's
        // accept() answers false for bad JSON instead of throwing, so the loop goes on and the
        // label of the failing row is printed.
        for (std::size_t end; (end = json.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_TRUE(nlohmann::json::accept(json.substr(start, end - start))) << c.label;
    }
}

TEST(MonitorLines, LongAndDeepDatagramsAreOneLineEach) {
    // 1516 bytes is within what a channel reads; 1520 is not: a valid message that long is shown
    // with a warning, a broken one is an oversized error that also says what is broken, showing its
    // first 64 bytes only.
    const Bytes fits = OscBytes().String("/l").String(",b").Int32(1504).Fill(1504, 7);
    // 4 bytes of address, 4 of type tags, 4 of blob length and 1504 of blob make 1516; 1504 is a
    // multiple of 4, so no padding is added. OSC messages grow in steps of 4, so 1516 and 1520 are
    // the nearest sizes on either side of the limit of 1518.
    ASSERT_EQ(fits.size(), 1516u);
    // rfind with position 0 can match at the start only, so a result of 0 means "begins with". The
    // same idiom is used for the other long lines below.
    EXPECT_EQ(Describe(fits, LineFormat::text).rfind("127.0.0.1:50123 /l b <070707", 0), 0u);
    const Bytes over = OscBytes().String("/l").String(",b").Int32(1508).Fill(1508, 7);
    const std::string shown = Describe(over, LineFormat::text);
    EXPECT_EQ(shown.rfind("127.0.0.1:50123 /l b <070707", 0), 0u) << shown;
    // 71 is the length of the expected ending, newline included. Whoever changes the warning's
    // wording has to change this count with it, or the comparison starts at the wrong character.
    EXPECT_EQ(shown.substr(shown.size() - 71), "0707> warning: larger than the 1518 bytes a channel reads (1520 bytes)\n");
    const std::string json = Describe(over, LineFormat::json);
    EXPECT_EQ(nlohmann::json::parse(json)["warning"], "larger than the 1518 bytes a channel reads (1520 bytes)");
    Bytes broken = over;
    // Bytes 0 to 3 are the address with its padding and byte 4 is the comma, so byte 5 is the 'b'.
    // The size stays at 1520, which makes the datagram both too long and malformed.
    broken[5] = 'Q';  // an unknown type tag
    // The first 12 bytes as hex: the address, the altered type tags and the blob length 0x5e4,
    // which is 1508. That is 24 digits; the loop fills up to 128 digits, the 64 bytes an oversized
    // error shows before its "...".
    std::string hex = "2f6c00002c510000000005e4";
    while (hex.size() < 128) hex += "07";
    EXPECT_EQ(Describe(broken, LineFormat::text),
              "127.0.0.1:50123 error: oversized: more than the 1518 bytes a channel reads, and malformed: unknown "
              "type tag 'Q' (1520 bytes): " +
                  hex + "...\n");

    Bytes core = OscBytes().String("/deep").String(",");
    Bytes deep = core;
    // Each turn wraps the datagram so far in one more bundle, adding a 16-byte header and a 4-byte
    // element size. 70 turns around the 12-byte message give 1412 bytes, still under 1518, so the
    // nesting limit is what this datagram meets and not the size limit.
    for (int i = 0; i < 70; ++i) deep = OscBytes().BundleHeader(1).Element(deep);
    const std::string lines = Describe(deep, LineFormat::text);
    // Nesting that is too deep has to end in a single error line, not in one for each level that
    // was entered.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
    EXPECT_NE(lines.find("error: "), std::string::npos);
    EXPECT_NE(lines.find("bundles nested more than 64 deep"), std::string::npos);
    // At the limit it is walked.
    deep = core;
    // Exactly 64 bundles around the message is the deepest nesting that is still shown, so this
    // and the loop above hold the limit from both sides.
    for (int i = 0; i < 64; ++i) deep = OscBytes().BundleHeader(1).Element(deep);
    EXPECT_NE(Describe(deep, LineFormat::text).find(" /deep\n"), std::string::npos);
}

// What liblo refuses and Wireshark flags but can still be read whole is shown with a warning;
// an element whose size is not a multiple of 4 is an error line of its own, and the walk goes on.
TEST(MonitorLines, BrokenRulesThatKeepTheMeaningAreWarnedOfAndOddElementsAreErrors) {
    // The zero at index 2 ends the address "/a", so the 'x' after it is padding. It carries no
    // meaning, which is why the message is shown in full with a warning behind it.
    const Bytes paddedAddress = OscBytes().Raw(Bytes{'/', 'a', 0, 'x'}).String(",i").Int32(1);
    const Bytes paddedTags = OscBytes().String("/a").Raw(Bytes{',', 'i', 0, 0xff}).Int32(1);
    // The string "hi" ends at its zero and the 7 is padding. The integer after it must still be
    // read from the right place, so the expected line ends in 2 before the warning. Arguments are
    // counted from 1 in these warnings.
    const Bytes paddedString = OscBytes().String("/a").String(",si").Raw(Bytes{'h', 'i', 0, 7}).Int32(2);
    // A blob of one byte, 9, takes up four bytes on the wire. The 1 among the three padding bytes
    // is what the warning is about; it must not appear in the blob, which shows as <09>.
    const Bytes paddedBlob = OscBytes().String("/a").String(",b").Int32(1).Raw(Bytes{9, 0, 1, 0});
    const Bytes trailing = OscBytes().String("/a").String(",i").Int32(1).Int32(0);
    // Elements of 9 and 11 bytes (a message and stray bytes), then a good one: 60 bytes in all.
    const Bytes go = {'/', 'g', 'o', 0, ',', 0, 0, 0};
    // The sizes are 8 + 1 = 9 and 8 + 3 = 11, and no padding follows either element, so the second
    // size field starts at the odd offset 29. The third element is only found if the walk moves on
    // by exactly the size each element states: 16 + 13 + 15 + 16 = 60.
    const Bytes oddElement = OscBytes().BundleHeader(1).Int32(9).Raw(go).Raw(Bytes{0}).Int32(11).Raw(go)
                                 .Raw(Bytes{0, 0, 0}).Element(OscBytes().String("/next").String(","));
    ASSERT_EQ(oddElement.size(), 60u);
    std::string oddHex;
    // An element's error line shows the hex of the entire datagram, not of that element alone, so
    // both error lines end in this same string.
    channelhost::AppendHex(oddHex, oddElement.data(), oddElement.size(), udp::HexLetters::lower);
    const struct {
        const char* label;
        Bytes datagram;
        std::string text;
        std::string warning;  // the JSON line's "warning", or "" for none
    } cases[] = {
        {"address padding", paddedAddress, "127.0.0.1:50123 /a i 1 warning: the padding after the address is not zero\n",
         "the padding after the address is not zero"},
        {"type tag padding", paddedTags, "127.0.0.1:50123 /a i 1 warning: the padding after the type tags is not zero\n",
         "the padding after the type tags is not zero"},
        {"string padding", paddedString,
         "127.0.0.1:50123 /a si \"hi\" 2 warning: the padding after argument 1 (s) is not zero\n",
         "the padding after argument 1 (s) is not zero"},
        {"blob padding", paddedBlob, "127.0.0.1:50123 /a b <09> warning: the padding after argument 1 (b) is not zero\n",
         "the padding after argument 1 (b) is not zero"},
        {"bytes after the last argument", trailing, "127.0.0.1:50123 /a i 1 warning: 4 bytes after the last argument\n",
         "4 bytes after the last argument"},
        {"elements of 9 and 11 bytes, then a good one", oddElement,
         "127.0.0.1:50123 error: bundle element 1: malformed: its size, 9 bytes, is not a multiple of 4 (60 bytes): " +
             oddHex + "\n127.0.0.1:50123 error: bundle element 2: malformed: its size, 11 bytes, is not a multiple of 4 (60 bytes): " +
             oddHex + "\n127.0.0.1:50123 #bundle immediately /next\n",
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(c.datagram, LineFormat::text), c.text) << c.label;
        const std::string json = Describe(c.datagram, LineFormat::json);
        // The first line is the message, or the error line of the element that is not one.
        const nlohmann::json first = nlohmann::json::parse(json.substr(0, json.find('\n')));
        // An empty warning marks the row whose first line is an error line. There the test asks
        // that "error" is present and "warning" is absent, so the two kinds of line stay distinct
        // for a reader of the JSON.
        if (!c.warning.empty()) {
            // value() returns "" when the key is missing, so a lost warning shows up as a mismatch
            // with the label beside it and not as an exception out of the loop.
            EXPECT_EQ(first.value("warning", ""), c.warning) << c.label;
        } else {
            EXPECT_FALSE(first.contains("warning")) << c.label;
            EXPECT_TRUE(first.contains("error")) << c.label;
        }
    }
}

// Whole numbers a double cannot hold (int64 arguments, time tags: every present-day one is past
// 2^53) are JSON strings of their digits, so that jq and JavaScript read them exactly; smaller
// ones stay numbers.
TEST(MonitorLines, IntegersPastTwoToTheFiftyThreeAreWrittenAsExactDigits) {
    // 2^53 - 1 = 9007199254740991 is the largest value still written as a number here. Adding 2
    // gives 2^53 + 1 = 9007199254740993, the first whole number a double cannot hold: it would be
    // rounded to a neighbour.
    const std::int64_t safe = (std::int64_t{1} << 53) - 1;
    const Bytes m = OscBytes().String("/h").String(",hhhhtt").Big64(static_cast<std::uint64_t>(safe))
                        .Big64(static_cast<std::uint64_t>(safe + 2)).Big64(static_cast<std::uint64_t>(-safe))
                        .Big64(static_cast<std::uint64_t>(INT64_MIN)).Big64(1).Big64(someTime);
    const nlohmann::json line = nlohmann::json::parse(Describe(m, LineFormat::json));
    EXPECT_EQ(line["args"][0], safe);
    // The parsed value equals a string literal only if it is a JSON string, so this checks the
    // quotes as well as the digits. The two checks with safe, in turn, hold only for JSON numbers.
    EXPECT_EQ(line["args"][1], "9007199254740993");
    EXPECT_EQ(line["args"][2], -safe);
    EXPECT_EQ(line["args"][3], "-9223372036854775808");
    // The rule goes by size and not by type: the tag 1 is small enough to stay a number, while
    // someTime, far past 2^53, becomes a string. A reader of "timetag" has to accept both forms.
    EXPECT_EQ(line["args"][4]["timetag"], 1);
    EXPECT_EQ(line["args"][5]["timetag"], std::to_string(someTime));
    // Reads the digits back into 64 bits, which shows that no low bit of the fraction was lost on
    // the way through JSON.
    EXPECT_EQ(std::stoull(line["args"][5]["timetag"].get<std::string>()), someTime);
    // The text lines write every digit as they did.
    EXPECT_NE(Describe(m, LineFormat::text).find(" 9007199254740993 -9007199254740991 -9223372036854775808 immediately "),
              std::string::npos);
}

// --match: only the messages whose address the pattern matches, bundle elements one by one;
// nothing for what is not a readable message.
TEST(MonitorLines, AMatchShowsOnlyTheMessagesItMatches) {
    const std::string pattern = "/1/fader[1-2]";
    channelhost::tools::DescribeOptions options;
    // The options hold a pointer to the pattern, so the string must stay alive and in place for as
    // long as these options are used.
    options.match = &pattern;
    const Bytes bundle = OscBytes().BundleHeader(1).Element(OscBytes().String("/1/fader1").String(",f").Float(0.5f))
                             .Element(OscBytes().String("/1/fader3").String(",f").Float(0.25f))
                             .Element(OscBytes().Raw("????"))
                             .Element(OscBytes().String("/1/fader2").String(","));
    std::string out;
    DescribeDatagram(out, bundle.data(), bundle.size(), "127.0.0.1:1", options, aSecondBefore);
    EXPECT_EQ(out, "127.0.0.1:1 #bundle immediately /1/fader1 f 0.5\n127.0.0.1:1 #bundle immediately /1/fader2\n");
    // DescribeDatagram appends to the string it is given, so the text of the bundle has to go
    // before the next call is checked.
    out.clear();
    const Bytes junk = OscBytes().Raw("junk");
    DescribeDatagram(out, junk.data(), junk.size(), "127.0.0.1:1", options, aSecondBefore);
    EXPECT_EQ(out, "");
}

// ---- send's messages, beside liblo's serialisation ----

Bytes Serialised(lo_message m, const char* address) {
    // liblo sets this to the number of bytes it wrote. The buffer holds zero bytes inside, so its
    // length cannot be found in any other way.
    std::size_t size = 0;
    // Given no buffer, liblo allocates one with malloc and leaves it to the caller, hence the copy
    // into Bytes and the free() below.
    void* data = lo_message_serialise(m, address, nullptr, &size);
    Bytes bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    // The helper takes over the message: after the call m is gone and must be neither used nor
    // freed again by the test.
    lo_message_free(m);
    return bytes;
}

// Builds the options of a send with a single message, as the parsed command line would hold them,
// leaving the other options at their defaults. The values stay text, since turning them into typed
// arguments is BuildMessage's work and part of what is tested.
channelhost::tools::SendOptions Options(const std::string& address, const std::string& types,
                                        std::vector<std::string> values, bool bundle = false) {
    channelhost::tools::SendOptions o;
    o.messages.push_back({address, types, std::move(values)});
    o.bundle = bundle;
    return o;
}

TEST(SendMessages, EveryTypeLibloWritesIsLaidOutAsLibloLaysItOut) {
    lo_message m = lo_message_new();
    lo_message_add_int32(m, -7);
    lo_message_add_int64(m, 123456789012345);
    lo_message_add_float(m, 2.5f);
    lo_message_add_double(m, -0.125);
    lo_message_add_string(m, "text");
    lo_message_add_symbol(m, "sym");
    lo_message_add_char(m, 'c');
    // The same four bytes, in the same order, as the text "00904060" among the values below.
    std::uint8_t midi[4] = {0x00, 0x90, 0x40, 0x60};
    lo_message_add_midi(m, midi);
    lo_message_add_true(m);
    lo_message_add_false(m);
    lo_message_add_nil(m);
    lo_message_add_infinitum(m);
    const std::uint8_t blobBytes[3] = {0x0a, 0x0b, 0x0c};
    // The blob is an object of its own beside the message. Serialised frees the message only, so
    // the test frees the blob itself once the bytes have been made.
    lo_blob blob = lo_blob_new(3, blobBytes);
    lo_message_add_blob(m, blob);
    // liblo keeps seconds and fraction in two 32-bit fields; on the command line they are one
    // 64-bit number with the seconds in the upper half, 0x0102030405060708. Eight different bytes
    // make a swap of the halves or of the byte order visible.
    lo_timetag tag{0x01020304u, 0x05060708u};
    lo_message_add_timetag(m, tag);
    const Bytes expected = Serialised(m, "/all");
    lo_blob_free(blob);
    EXPECT_EQ(channelhost::tools::BuildMessage(Options("/all", "ihfdsScmTFNIbt",
                                                       {"-7", "123456789012345", "2.5", "-0.125", "text", "sym", "c",
                                                        "00904060", "0a0b0c", "0x0102030405060708"})),
              expected);
}

TEST(SendMessages, ColoursArraysAndBundlesAreLaidOutByTheWireFormat) {
    // Brackets appear in the type tags but take no value and add no argument bytes. So "r[i[]]"
    // needs just two values, and the message ends with 8 bytes of arguments.
    EXPECT_EQ(channelhost::tools::BuildMessage(Options("/c", "r[i[]]", {"ff008040", "3"})),
              Bytes(OscBytes().String("/c").String(",r[i[]]").Big32(0xFF008040u).Int32(3)));
    // A message without types still carries the lone "," as its type tags. Asking for a bundle
    // wraps even a single message, with the time tag 1 when none is given.
    EXPECT_EQ(channelhost::tools::BuildMessage(Options("/go", "", {}, true)),
              Bytes(OscBytes().BundleHeader(1).Element(OscBytes().String("/go").String(","))));
    const Bytes now = channelhost::tools::BuildMessage(Options("/t", "t", {"now"}));
    // The address "/t" and the tags ",t" take 4 bytes each with their padding, so the time tag
    // starts at offset 8.
    const std::uint64_t sent = oscwire::ReadBig64(now.data() + 8);
    // The moment BuildMessage read the clock is not known to the test, so the tag is compared with
    // the current one within a margin instead of for equality.
    EXPECT_LT(std::abs(oscwire::TimeTagDistance(sent, oscwire::CurrentTimeTag())), 5.0);
}

// Several messages are one bundle, laid out as liblo lays one out, with the time tag asked for.
TEST(SendMessages, SeveralMessagesAreOneBundleAsLibloWritesIt) {
    // The two halves of the number given to --timetag further down, 0xeed6a88a80000000. They have
    // to be changed together.
    lo_timetag tag{0xEED6A88Au, 0x80000000u};
    lo_bundle bundle = lo_bundle_new(tag);
    lo_message first = lo_message_new();
    lo_message_add_float(first, 0.25f);
    lo_message second = lo_message_new();
    lo_message_add_string(second, "two");
    lo_message_add_int32(second, 2);
    lo_bundle_add_message(bundle, "/1/fader1", first);
    lo_bundle_add_message(bundle, "/1/fader2", second);
    std::size_t size = 0;
    void* data = lo_bundle_serialise(bundle, nullptr, &size);
    const Bytes expected(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    // The recursive form frees the two messages along with the bundle, so first and second must
    // not be freed on their own.
    lo_bundle_free_recursive(bundle);
    // The type string tells the parser how many values belong to a message: "f" takes one and "si"
    // two. What comes after them, if it is not an option, is the address of the next message, so
    // no separator is needed between messages.
    const channelhost::tools::SendOptions o = channelhost::tools::ParseSendArguments(
        {"localhost", "9000", "/1/fader1", "f", "0.25", "/1/fader2", "si", "two", "2", "--timetag", "0xeed6a88a80000000"});
    ASSERT_EQ(o.messages.size(), 2u);
    EXPECT_EQ(channelhost::tools::BuildMessage(o), expected);
    // A message without types before the next one, and immediately without --timetag.
    const channelhost::tools::SendOptions bare = channelhost::tools::ParseSendArguments({"-", "/a", "/b", "i", "1"});
    // "-" stands where the host and port would be, so the messages begin one argument earlier than
    // in the command above. With no types after "/a", the argument "/b" is taken as the next
    // address because it begins with '/'.
    EXPECT_EQ(bare.output, "-");
    EXPECT_EQ(channelhost::tools::BuildMessage(bare),
              Bytes(OscBytes().BundleHeader(1).Element(OscBytes().String("/a").String(",")).Element(
                  OscBytes().String("/b").String(",i").Int32(1))));
}

// Where the tools listen and send, as the command line gives it.
TEST(ToolAddresses, PortsUrlsAndIpv6AreReadAsLibloReadsThem) {
    using channelhost::tools::Framing;
    using channelhost::tools::Transport;
    // The text and the parts it must be split into. Plain host:port means UDP, and the scheme
    // picks transport and framing together: osc.tcp and osc.slip both run over TCP and differ in
    // framing only. For the UDP rows the framing is just the default value.
    const struct {
        std::string text;
        Transport transport;
        Framing framing;
        std::string host;
        std::uint16_t port;
    } destinations[] = {
        {"localhost:9000", Transport::udp, Framing::sizePrefix, "localhost", 9000},
        {"[::1]:9000", Transport::udp, Framing::sizePrefix, "::1", 9000},
        {"osc.udp://[fe80::1]:1/", Transport::udp, Framing::sizePrefix, "fe80::1", 1},
        {"osc.tcp://host:65535/", Transport::tcp, Framing::sizePrefix, "host", 65535},
        {"osc.slip://10.0.0.1:7", Transport::tcp, Framing::slip, "10.0.0.1", 7},
    };
    for (const auto& d : destinations) {
        const channelhost::tools::Destination read = channelhost::tools::ParseDestination(d.text);
        EXPECT_EQ(read.transport, d.transport) << d.text;
        EXPECT_EQ(read.framing, d.framing) << d.text;
        EXPECT_EQ(read.host, d.host) << d.text;
        EXPECT_EQ(read.port, d.port) << d.text;
    }
    // In order: an IPv6 address without brackets, where the port could not be told from the
    // address; no port, twice; a scheme the tools do not take; no colon after the bracket; port 0;
    // and no host to send to.
    for (const char* bad : {"::1:9000", "host", "osc.udp://host/", "osc.unix://x:1/", "[::1]9000", "host:0", ":9000"})
        EXPECT_THROW(channelhost::tools::ParseDestination(bad), channelhost::tools::ToolError) << bad;
    // For listening an empty host is accepted and leaves bind empty, while the same gap in a
    // destination, ":9000", is refused above.
    const channelhost::tools::ListenAddress any = channelhost::tools::ParseListenAddress("osc.udp://:9000/");
    EXPECT_EQ(any.bind, "");
    EXPECT_EQ(any.port, 9000);
    const channelhost::tools::ListenAddress six = channelhost::tools::ParseListenAddress("osc.tcp://[::1]:8000");
    EXPECT_EQ(six.transport, Transport::tcp);
    EXPECT_EQ(six.bind, "::1");
    EXPECT_EQ(channelhost::tools::ParseListenAddress("9001").port, 9001);
    EXPECT_THROW(channelhost::tools::ParseListenAddress("osc.udp://9000/"), channelhost::tools::ToolError);
    // An IPv4 sender reaches an IPv6 socket as ::ffff:a.b.c.d. It is written in the plain IPv4
    // form, so one sender has the same text whichever kind of socket received it.
    EXPECT_EQ(channelhost::tools::AddressText(channelhost::tools::SocketAddress::Numeric("::ffff:127.0.0.1", 5)),
              "127.0.0.1:5");
    // Brackets around the input are accepted, and the output has one pair of them, which keeps the
    // port apart from the address.
    EXPECT_EQ(channelhost::tools::AddressText(channelhost::tools::SocketAddress::Numeric("[::1]", 5)), "[::1]:5");
}

// Packets through both stream framings, fed a byte at a time and all at once, and what a
// stream can do wrong.
TEST(StreamFraming, PacketsComeBackWholeInBothFramingsWhateverTheStreamDoes) {
    using channelhost::tools::Framing;
    // Chosen to strain SLIP: C0 ends a frame, DB begins an escape, and DC and DD are what follows
    // DB in an escaped pair, so the second packet holds all four as plain data. The empty packet
    // must stay last, because the SLIP case below removes it from the end of the expected list.
    const std::vector<Bytes> packets = {OscBytes().String("/a").String(",i").Int32(-64),  // a byte C0 in it
                                        Bytes{0xDB, 0xC0, 0xDD, 0xDC}, OscBytes().BundleHeader(1), Bytes{}};
    for (Framing framing : {Framing::sizePrefix, Framing::slip}) {
        Bytes stream;
        for (const Bytes& p : packets) channelhost::tools::AppendFramed(stream, p.data(), p.size(), framing);
        // One byte at a time splits every size field and escape pair across calls, so the reader
        // has to carry its state from one Feed to the next. The whole stream in one piece makes it
        // hand over several packets in a single call.
        for (std::size_t piece : {std::size_t{1}, stream.size()}) {
            // The reader is given a size limit but not the framing, so it has to tell the two
            // framings apart by the bytes it is fed. Each run gets a new reader, since the state
            // of one stream must not reach the next.
            channelhost::tools::StreamReader reader(100);
            std::vector<Bytes> got;
            std::vector<std::string> notices;
            for (std::size_t at = 0; at < stream.size(); at += piece)
                reader.Feed(
                    stream.data() + at, std::min(piece, stream.size() - at),
                    [&](const std::uint8_t* d, std::size_t n) { got.emplace_back(d, d + n); },
                    [&](const std::string& n) { notices.push_back(n); });
            // The end of the stream is when a half-received packet would be reported. All packets
            // are complete here, so the list of notices has to stay empty after this call too.
            reader.End([&](const std::string& n) { notices.push_back(n); });
            // SLIP has no empty frame: the empty packet is the END pair OSC 1.1 puts between two.
            std::vector<Bytes> expected = packets;
            if (framing == Framing::slip) expected.pop_back();
            EXPECT_EQ(got, expected) << (framing == Framing::slip ? "slip" : "size") << " in pieces of " << piece;
            EXPECT_TRUE(notices.empty());
        }
    }
    // Feeds one broken stream to a reader with a limit of 8 bytes and returns its notices in
    // order, followed by the number of packets it handed over. The count shows whether reading
    // went on after the trouble.
    const auto notices = [](const Bytes& stream) {
        channelhost::tools::StreamReader reader(8);
        std::vector<std::string> said;
        std::size_t packets = 0;
        const auto note = [&](const std::string& n) { said.push_back(n); };
        reader.Feed(stream.data(), stream.size(), [&](const std::uint8_t*, std::size_t) { ++packets; }, note);
        reader.End(note);
        said.push_back(std::to_string(packets) + " packets");
        return said;
    };
    // The size 9 alone decides, before the packet's bytes have come. With size prefixes there is
    // no mark to find the next packet by, so the stream is given up; a SLIP reader can skip to the
    // next C0, as the cases below show.
    EXPECT_EQ(notices({0, 0, 0, 9, 1}), (std::vector<std::string>{
                                            "a packet size of 9 bytes is past the limit of 8; the stream cannot be read on and is closed",
                                            "0 packets"}));
    // The prefix promises 4 bytes and 2 arrive. The notice comes from End and not from Feed, since
    // up to then the rest could still have followed.
    EXPECT_EQ(notices({0, 0, 0, 4, 1, 2}),
              (std::vector<std::string>{"the stream ended inside a packet (2 of 4 bytes); left out", "0 packets"}));
    // The first frame holds 9 bytes and is dropped up to its closing C0. The frame after it has 4
    // bytes and is delivered, so the count is 1.
    EXPECT_EQ(notices({0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xC0, '/', 'a', 0, 0, 0xC0}),
              (std::vector<std::string>{"a SLIP frame is longer than the limit of 8 bytes; left out up to its end", "1 packets"}));
    // DB must be followed by DC or DD, so DB 41 spoils the first frame. The lone '/' in the next
    // one is handed over, since framing does not judge whether a packet is valid OSC. "/b" has no
    // closing C0 and is reported as 2 unfinished bytes.
    EXPECT_EQ(notices({0xC0, 0xDB, 0x41, 2, 0xC0, '/', 0xC0, '/', 'b'}),
              (std::vector<std::string>{"a SLIP frame holds an escape byte followed by 0x41; left out up to its end",
                                        "the stream ended inside a SLIP frame (2 bytes); left out", "1 packets"}));
}

// JSON keeps a negative zero's sign ("-0" reads back as the integer 0), and arrival times take
// each form.
TEST(MonitorLines, NegativeZeroKeepsItsSignAndArrivalTimesTakeEachForm) {
    // Only the sign bit is set in each of the two, the float and the 64 bits of the double
    // 0x8000000000000000.
    const Bytes zeros = OscBytes().String("/z").String(",fd").Float(-0.0f).Big64(0x8000000000000000u);
    const nlohmann::json line = nlohmann::json::parse(Describe(zeros, LineFormat::json));
    EXPECT_TRUE(line["args"][0].is_number_float());
    // -0.0 compares equal to 0.0, so an ordinary comparison would pass even with the sign lost;
    // the sign bit has to be looked at directly.
    EXPECT_TRUE(std::signbit(line["args"][0].get<double>()));
    EXPECT_TRUE(std::signbit(line["args"][1].get<double>()));
    EXPECT_EQ(Describe(zeros, LineFormat::text), "127.0.0.1:50123 /z fd -0 -0\n");

    using channelhost::tools::TimeForm;
    // The digits 789 below the microsecond show that the time is cut and not rounded: .123456789
    // becomes .123456, where rounding would give .123457.
    const timespec at{1798973649, 123456789};
    // 12 s and 456789 ns before the arrival time, so the elapsed form must read "12.000456", cut
    // to microseconds in the same way.
    const timespec start{1798973637, 123000000};
    // ArrivalText sets this beside the text it returns: true for the unix form, which can stand in
    // JSON as a number, and false for the UTC form, which needs quotes.
    bool number = false;
    EXPECT_EQ(channelhost::tools::ArrivalText(at, TimeForm::utc, start, number), "2027-01-03T10:54:09.123456Z");
    EXPECT_FALSE(number);
    EXPECT_EQ(channelhost::tools::ArrivalText(at, TimeForm::unix, start, number), "1798973649.123456");
    EXPECT_TRUE(number);
    EXPECT_EQ(channelhost::tools::ArrivalText(at, TimeForm::elapsed, start, number), "12.000456");
    EXPECT_EQ(channelhost::tools::ArrivalText(at, TimeForm::none, start, number), "");
    // As oscdump writes a time tag: seconds since 1900 and the fraction, in hex.
    const std::uint64_t tag = oscwire::TimeTagFromUnixNanoseconds(1798973649123456789);
    // Eight digits, a dot, eight digits and the closing zero take 18 characters, so 24 are enough.
    char osc[24];
    std::snprintf(osc, sizeof osc, "%08x.%08x", static_cast<unsigned>(tag >> 32), static_cast<unsigned>(tag));
    EXPECT_EQ(channelhost::tools::ArrivalText(at, TimeForm::osc, start, number), osc);
    channelhost::tools::DescribeOptions timed;
    timed.format = LineFormat::json;
    timed.time = "1798973649.123456";
    // Tells DescribeDatagram to write the time without quotes, and the expected line below
    // therefore has a bare 1798973649.123456. The text and this flag belong together: they are the
    // two results ArrivalText gives for the unix form.
    timed.timeIsNumber = true;
    std::string out;
    DescribeDatagram(out, zeros.data(), zeros.size(), "[::1]:5", timed, 0);
    EXPECT_EQ(out.rfind(R"({"time": 1798973649.123456, "from": "[::1]:5", "address": "/z")", 0), 0u) << out;
}

// Checks the exact wording, as these messages are what a person at the command line sees. For a
// value that does not fit, the text names its position counted from 1, its type letter, the value
// as typed, and what would have been accepted.
TEST(SendMessages, ValuesThatDoNotFitTheirTypesAreRefusedInWords) {
    struct Refused {
        channelhost::tools::SendOptions options;
        std::string why;
    } cases[] = {
        {Options("a", "", {}), "an OSC address begins with '/', not \"a\""},
        {Options("/a", "iq", {"1", "2"}), "unknown type 'q'; the types are i f s b h t d S c r m T F N I and [ ] for arrays"},
        {Options("/a", "if", {"1"}), "the types \"if\" take 2 values, not 1"},
        {Options("/a", "T", {"1"}), "the types \"T\" take 0 values, not 1"},
        {Options("/a", "i", {"2147483648"}), "value 1 (i) \"2147483648\": must be a whole number from -2147483648 to 2147483647"},
        {Options("/a", "i", {"1.5"}), "value 1 (i) \"1.5\": must be a whole number from -2147483648 to 2147483647"},
        {Options("/a", "f", {"x"}), "value 1 (f) \"x\": must be a number"},
        {Options("/a", "c", {"ab"}), "value 1 (c) \"ab\": must be one character"},
        {Options("/a", "b", {"abc"}), "value 1 (b) \"abc\": must be hex digits, two per byte"},
        {Options("/a", "m", {"0090"}), "value 1 (m) \"0090\": must be 8 hex digits, two per byte"},
        {Options("/a", "t", {"-1"}), "value 1 (t) \"-1\": must be \"now\", \"immediately\" or a 64-bit time tag"},
        {Options("/a", "[i", {"1"}), "a '[' in the types is not closed by a ']'"},
        {Options("/a", "]", {}), "a ']' in the types closes no '['"},
        {Options("/a", "s", {std::string(70000, 'x')}), "the message would be larger than the 65507 bytes of a UDP datagram"},
    };
    for (const Refused& c : cases) {
        // Caught by hand instead of with EXPECT_THROW, because both the text and the exit code of
        // the exception are examined. The ADD_FAILURE after the call reports the case where
        // nothing was thrown at all.
        try {
            channelhost::tools::BuildMessage(c.options);
            ADD_FAILURE() << "no refusal for " << c.why;
        } catch (const channelhost::tools::ToolError& e) {
            EXPECT_EQ(e.what(), c.why);
            EXPECT_EQ(e.exitCode, 2);
        }
    }
}

// ---- Recordings ----

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/capture-test-XXXXXX";
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal. Every test gets a folder of its own, so tests run
        // side by side do not meet each other's files.
        ASSERT_TRUE(mkdtemp(pattern));
        folder_ = pattern;
    }
    // Removes the folder with whatever the test wrote into it, so the tests need no clean-up of
    // their own, even when an assertion ends them early.
    void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
    std::string folder_;
};

// Makes a recorded datagram from plain literals. The ports are int so that callers need no casts;
// they are narrowed to 16 bits here, so a port has to lie between 0 and 65535.
channelhost::tools::RecordedDatagram Datagram(std::int64_t ns, const char* from, int fromPort, const char* to, int toPort,
                                              Bytes bytes) {
    channelhost::tools::RecordedDatagram d;
    d.nanoseconds = ns;
    d.from = channelhost::tools::SocketAddress::Numeric(from, static_cast<std::uint16_t>(fromPort));
    d.to = channelhost::tools::SocketAddress::Numeric(to, static_cast<std::uint16_t>(toPort));
    d.bytes = std::move(bytes);
    return d;
}

TEST_F(CaptureTest, ARecordingReadsBackWithItsTimesEndsAndBytes) {
    const std::string path = folder_ + "/r.pcap";
    // The first two times differ by one nanosecond, so a file with microsecond times would fail.
    // The rows also cover an empty payload, a payload past the 1518 bytes a channel reads, and
    // 2240000000 seconds, which lies between 2^31 and 2^32 and would turn negative if read as
    // signed.
    std::vector<channelhost::tools::RecordedDatagram> written = {
        Datagram(1767323045123456789, "127.0.0.1", 50123, "127.0.0.1", 9000, OscBytes().String("/a").String(",")),
        Datagram(1767323045123456790, "10.1.2.3", 1, "192.168.0.9", 65535, {}),
        Datagram(1767323046000000000, "127.0.0.1", 50124, "127.0.0.1", 9000, Bytes(1519, 0xEE)),
        // After January 2038, where a pcap file's 32 bits of seconds pass the signed range.
        Datagram(2240000000123456789, "127.0.0.1", 50125, "127.0.0.1", 9000, OscBytes().String("/later").String(",")),
        // From an IPv6 sender, and the largest datagram a TCP stream hands over.
        Datagram(2240000000123456790, "::1", 50126, "fe80::2", 9000, OscBytes().String("/six").String(",")),
        Datagram(2240000000123456791, "2001:db8::7", 1, "::1", 2, Bytes(65507, 0x2F)),
    };
    {
        // The inner scope ends the writer before the file is read, so the reader does not meet a
        // file that is still open for writing.
        channelhost::tools::CaptureWriter writer(path);
        for (const auto& d : written) writer.Write(d);
    }
    const channelhost::tools::Capture read = channelhost::tools::ReadCapture(path);
    EXPECT_EQ(read.skipped, 0u);
    // Has to be an ASSERT: with fewer datagrams than were written, the loop below would index past
    // the end of the list.
    ASSERT_EQ(read.datagrams.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read.datagrams[i].nanoseconds, written[i].nanoseconds) << i;
        // Both ends are compared in their text form, which covers address and port together for
        // IPv4 and IPv6 alike.
        EXPECT_EQ(channelhost::tools::AddressText(read.datagrams[i].from), channelhost::tools::AddressText(written[i].from));
        EXPECT_EQ(channelhost::tools::AddressText(read.datagrams[i].to), channelhost::tools::AddressText(written[i].to));
        EXPECT_EQ(read.datagrams[i].bytes, written[i].bytes) << i;
    }
    // libpcap itself sees raw IP packets with nanosecond times.
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    ASSERT_TRUE(p) << error;
    // DLT_RAW means that each packet begins straight with its IP header, without a link-layer
    // header. The version in the first four bits tells IPv4 from IPv6, which is how one file can
    // hold both.
    EXPECT_EQ(pcap_datalink(p), DLT_RAW);
    EXPECT_EQ(pcap_get_tstamp_precision(p), PCAP_TSTAMP_PRECISION_NANO);
    pcap_close(p);
}

// Both checksums of a written packet verify: summed with the checksum in place, they give FFFF.
TEST(CapturePackets, ChecksumsVerify) {
    const auto d = Datagram(0, "127.0.0.1", 50123, "127.0.0.1", 9000, OscBytes().String("/odd").String(",s").String("x"));
    // 16, 3 and 0 bytes: an even length, an odd one that leaves a last byte without a partner, and
    // no payload at all.
    for (Bytes payload : {d.bytes, Bytes{1, 2, 3}, Bytes{}}) {
        auto withPayload = d;
        withPayload.bytes = payload;
        const Bytes packet = channelhost::tools::UdpPacket(withPayload, 7);
        // The Internet checksum's sum: big-endian 16-bit words are added to the start value s, an
        // odd last byte counts as the upper half of a word, and carries are folded back in, so
        // 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF. The start value lets a pseudo-header be added in
        // front.
        auto sum = [](const std::uint8_t* p, std::size_t n, std::uint32_t s) {
            for (std::size_t i = 0; i + 1 < n; i += 2) s += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
            if (n % 2) s += static_cast<std::uint32_t>(p[n - 1] << 8);
            while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
            return s;
        };
        // The first 20 bytes are the IPv4 header, which has a checksum of its own that covers the
        // header alone.
        EXPECT_EQ(sum(packet.data(), 20, 0), 0xFFFFu);
        const std::size_t udpLength = packet.size() - 20;
        // The UDP checksum also covers a pseudo-header that is not sent in this form: the source
        // and destination addresses (8 bytes from offset 12), the protocol number 17 and the UDP
        // length. Left out, the sum below would not come to FFFF.
        std::uint32_t pseudo = sum(packet.data() + 12, 8, 0) + 17 + static_cast<std::uint32_t>(udpLength);
        EXPECT_EQ(sum(packet.data() + 20, udpLength, pseudo), 0xFFFFu);
        // The lower 16 bits of the header's first word are the total length, which must count the
        // header as well as the UDP part.
        EXPECT_EQ(oscwire::ReadBig32(packet.data()) & 0xFFFF, packet.size());

        // Over IPv6: no header checksum, and the pseudo-header holds both 16-byte addresses.
        auto six = Datagram(0, "::1", 50123, "2001:db8::1", 9000, payload);
        const Bytes packet6 = channelhost::tools::UdpPacket(six, 7);
        // 40 bytes of IPv6 header and 8 of UDP header before the payload.
        ASSERT_EQ(packet6.size(), 48 + payload.size());
        EXPECT_EQ(packet6[0] >> 4, 6);
        // The two IPv6 addresses fill the 32 bytes from offset 8. The payload length gets 8 added
        // for the UDP header, since the checksum counts the entire UDP part.
        const std::uint32_t pseudo6 = sum(packet6.data() + 8, 32, 0) + 17 + static_cast<std::uint32_t>(payload.size() + 8);
        EXPECT_EQ(sum(packet6.data() + 40, payload.size() + 8, pseudo6), 0xFFFFu);
    }
}

// A capture made by another tool, of Ethernet frames: UDP over IPv4 and IPv6 is replayed, the
// rest (TCP, a fragment, a frame cut short by the snapshot length) is counted as left out.
TEST_F(CaptureTest, AnEthernetCaptureOfOtherTrafficYieldsItsUdpDatagrams) {
    const std::string path = folder_ + "/eth.pcap";
    // A handle with no device or file behind it. It supplies the link type and snapshot length for
    // the file's header.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
    ASSERT_TRUE(dumper);
    // Puts 12 bytes of hardware addresses and the 2-byte protocol field before the IP bytes, a
    // header of 14 bytes, and writes the frame with the fixed time of 100 s. A wireLength of 0
    // means the frame was captured whole; a larger value than the frame makes it look cut.
    auto frame = [&](std::uint16_t etherType, const Bytes& ip, std::uint32_t wireLength = 0) {
        Bytes f(12, 0xAB);
        f.push_back(static_cast<std::uint8_t>(etherType >> 8));
        f.push_back(static_cast<std::uint8_t>(etherType));
        f.insert(f.end(), ip.begin(), ip.end());
        pcap_pkthdr h{};
        h.ts.tv_sec = 100;
        h.caplen = static_cast<bpf_u_int32>(f.size());
        h.len = wireLength ? wireLength : h.caplen;
        // pcap_dump has the signature of a capture callback, whose first parameter is a u_char*,
        // so the dumper has to be passed through a cast.
        pcap_dump(reinterpret_cast<u_char*>(dumper), &h, f.data());
    };
    const auto udp = Datagram(0, "192.168.1.5", 4000, "192.168.1.9", 8000, OscBytes().String("/eth").String(","));
    Bytes v4 = channelhost::tools::UdpPacket(udp, 1);
    frame(0x0800, v4);
    Bytes tcp = v4;
    // Offset 9 of the IPv4 header is the protocol; 6 is TCP. The rest of the packet still looks
    // like UDP, so it is only left out if this field is heeded.
    tcp[9] = 6;
    frame(0x0800, tcp);
    // No other piece of this datagram is in the file, so it can never be completed and counts as
    // left out.
    Bytes fragment = v4;
    fragment[6] = 0x20;  // more fragments follow
    frame(0x0800, fragment);
    // v4.size() + 14 is the frame as written, and the extra 100 bytes claim that more was on the
    // wire. The IP packet inside is in fact complete, so the difference between the two lengths
    // alone has to rule it out.
    frame(0x0800, v4, static_cast<std::uint32_t>(v4.size() + 14 + 100));  // cut by the snapshot length
    // IPv6: a 40-byte header, next header UDP, then the same UDP part.
    Bytes v6(40, 0);
    v6[0] = 0x60;
    // The IPv6 length field counts what follows the 40-byte header, so the 20 bytes of the IPv4
    // header are taken off first.
    const std::size_t udpLength = v4.size() - 20;
    v6[4] = static_cast<std::uint8_t>(udpLength >> 8);
    v6[5] = static_cast<std::uint8_t>(udpLength);
    v6[6] = 17;
    v6.insert(v6.end(), v4.begin() + 20, v4.end());
    frame(0x86DD, v6);
    frame(0x0806, Bytes(28, 0));  // ARP
    // Closing the dumper writes out what is still buffered, so it has to come before ReadCapture
    // opens the file.
    pcap_dump_close(dumper);
    pcap_close(dead);

    const channelhost::tools::Capture read = channelhost::tools::ReadCapture(path);
    // The TCP packet, the lone fragment, the cut frame and the ARP frame. The other two of the six
    // frames are the datagrams below.
    EXPECT_EQ(read.skipped, 4u);
    ASSERT_EQ(read.datagrams.size(), 2u);
    for (const auto& d : read.datagrams) {
        EXPECT_EQ(d.bytes, udp.bytes);
        EXPECT_EQ(d.to.Port(), 8000);
        // The 100 s given to each frame, in nanoseconds. The file holds microsecond times here, so
        // this also covers their conversion.
        EXPECT_EQ(d.nanoseconds, 100000000000);
    }
    EXPECT_EQ(channelhost::tools::AddressText(read.datagrams[0].from), "192.168.1.5:4000");
}

TEST_F(CaptureTest, WhatIsNoCaptureIsRefusedInWords) {
    const std::string path = folder_ + "/not.pcap";
    std::system(("echo 'not a capture' > " + path).c_str());
    // One file exists but is no capture and the other does not exist. Both have to be reported the
    // same way, naming the path.
    for (const std::string& p : {path, folder_ + "/missing.pcap"}) {
        try {
            channelhost::tools::ReadCapture(p);
            ADD_FAILURE() << p;
        } catch (const channelhost::tools::ToolError& e) {
            // Checks the start of the message up to the colon. The reason behind it differs
            // between the two files and is left open.
            EXPECT_EQ(std::string(e.what()).rfind("cannot read " + p + ": ", 0), 0u) << e.what();
            EXPECT_EQ(e.exitCode, 2);
        }
    }
}

}  // namespace

namespace capture_frames {

using channelhost::tools::Capture;
using channelhost::tools::ReadCapture;

// A capture file of link type `link`, each frame with the time stamp (seconds, nanoseconds) it
// is given.
struct Frame {
    // The frame as it lies in the file, beginning with the link-layer header if the link type has
    // one.
    Bytes bytes;
    // The defaults suit tests in which time plays no part; the fragment test sets its own times to
    // tell the frames apart.
    std::int64_t seconds = 100;
    std::int64_t nanoseconds = 0;
};
// Writes the frames in the given order and as captured whole. The ASSERT inside leaves this
// function only, so after a failed open the calling test goes on and fails when it reads the file.
void WriteCapture(const std::string& path, int link, const std::vector<Frame>& frames) {
    pcap_t* dead = pcap_open_dead_with_tstamp_precision(link, 262144, PCAP_TSTAMP_PRECISION_NANO);
    pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
    ASSERT_TRUE(dumper);
    for (const Frame& f : frames) {
        pcap_pkthdr h{};
        h.ts.tv_sec = static_cast<time_t>(f.seconds);
        // With a handle of nanosecond precision the field named tv_usec carries nanoseconds, so
        // the value goes in without being divided by 1000.
        h.ts.tv_usec = static_cast<suseconds_t>(f.nanoseconds);
        h.caplen = h.len = static_cast<bpf_u_int32>(f.bytes.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper), &h, f.bytes.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
}

// Takes the first part by value, so the caller's header or packet stays as it was and can be used
// for the next frame.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes the lower 16 bits of v in network byte order over two bytes that must already exist:
// 0x2006 becomes 20 06. Bits above the sixteenth are dropped.
void Put16(Bytes& b, std::size_t at, std::size_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// IPv4 fragments of `packet` (a whole IPv4 UDP packet with a 20-byte header): the transport part
// cut at `cuts` (multiples of 8).
std::vector<Bytes> Ipv4Fragments(const Bytes& packet, const std::vector<std::size_t>& cuts) {
    std::vector<Bytes> out;
    // The UDP header is part of what gets cut, so only the first fragment holds the ports. The
    // reader cannot know them for a later piece that arrives first.
    const Bytes transport(packet.begin() + 20, packet.end());
    // The cuts with both ends added. For a transport part of 116 bytes and cuts at 48 and 96 the
    // bounds are 0, 48, 96, 116, which gives fragments of 48, 48 and 20 bytes.
    std::vector<std::size_t> bounds = {0};
    bounds.insert(bounds.end(), cuts.begin(), cuts.end());
    bounds.push_back(transport.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        Bytes f(packet.begin(), packet.begin() + 20);
        f.insert(f.end(), transport.begin() + static_cast<long>(bounds[i]), transport.begin() + static_cast<long>(bounds[i + 1]));
        Put16(f, 2, f.size());
        // The field holds the "more fragments" flag 0x2000, set on all but the last piece, and the
        // offset in units of 8 bytes. Cuts at 48 and 96 give 0x2000, 0x2006 and 0x000C. The
        // division is why the cuts must be multiples of 8.
        Put16(f, 6, (i + 2 < bounds.size() ? 0x2000u : 0u) | bounds[i] / 8);
        out.push_back(f);
    }
    return out;
}

// An IPv6 packet carrying `transport` (a UDP header and payload); as a fragment when `fragment`
// is set: a fragment header with that offset, "more" flag and identification.
Bytes Ipv6Packet(const Bytes& transport, bool fragment = false, std::size_t offset = 0, bool more = false) {
    // The 40-byte header starts as zeros and only the fields the reader needs are filled in. The
    // transport part is taken as it is: its UDP checksum is not worked out anew for these
    // addresses.
    Bytes p(40, 0);
    p[0] = 0x60;
    // 44 announces a fragment header, whose own first byte then names UDP, 17. Without a fragment
    // header, UDP is named here directly.
    p[6] = fragment ? 44 : 17;
    p[8] = 0xfe;  // a source address, as a real capture has
    if (fragment) {
        Bytes header(8, 0);
        header[0] = 17;
        // The offset counts units of 8 bytes and sits above three low bits, so a byte offset that
        // is a multiple of 8 can be written unshifted: 56 is 7 << 3. The lowest bit is the "more"
        // flag.
        Put16(header, 2, offset | (more ? 1u : 0u));
        // The value is the same for every call, so all the fragments made here belong to one
        // datagram. A test with two fragmented IPv6 datagrams would need a second value.
        header[7] = 9;  // identification
        p = Concat(p, header);
    }
    p = Concat(p, transport);
    // Set last, when everything has been appended. The length leaves out the 40-byte header but
    // counts the fragment header: 8 + 56 = 64 for the first half in the test below.
    Put16(p, 4, p.size() - 40);
    return p;
}

}  // namespace capture_frames

// IP fragments are put together again, in any order, over IPv4 and IPv6; a datagram whose
// fragments never all come is left out once the capture ends.
TEST_F(CaptureTest, FragmentsArePutTogetherAsTheReceiverWould) {
    using namespace capture_frames;
    const std::string path = folder_ + "/fragments.pcap";
    // 8 + 4 + 4 + 92 = 108 bytes, and 116 with the UDP header, long enough for the cuts at 48 and
    // 96.
    Bytes payload = OscBytes().String("/frag").String(",b").Int32(92).Fill(92, 0x5A);
    const auto d = Datagram(0, "10.0.0.1", 4000, "10.0.0.2", 8000, payload);
    const Bytes v4 = channelhost::tools::UdpPacket(d, 77);
    const std::vector<Bytes> pieces = Ipv4Fragments(v4, {48, 96});
    ASSERT_EQ(pieces.size(), 3u);
    // The same datagram with another number in its header. Addresses, ports and bytes are all
    // equal, so this number alone keeps its fragment from being used to complete the first
    // datagram.
    Bytes other = channelhost::tools::UdpPacket(d, 78);
    const std::vector<Bytes> lonely = Ipv4Fragments(other, {48});
    const Bytes transport(v4.begin() + 20, v4.end());
    // 56 is a multiple of 8, as a fragment offset has to be, and is also the offset given for the
    // second half below.
    const Bytes half1(transport.begin(), transport.begin() + 56);
    const Bytes half2(transport.begin() + 56, transport.end());
    // The frames stand out of order on purpose: the last IPv4 piece comes first, the lonely
    // fragment lies between the others, and the IPv6 halves are swapped. The times 1 to 6 ns tell
    // which frame completed which datagram.
    WriteCapture(path, DLT_RAW,
                 {{pieces[2], 100, 1}, {pieces[0], 100, 2}, {lonely[0], 100, 3}, {pieces[1], 100, 4},
                  {Ipv6Packet(half2, true, 56, false), 100, 5}, {Ipv6Packet(half1, true, 0, true), 100, 6}});
    const Capture read = ReadCapture(path);
    ASSERT_EQ(read.datagrams.size(), 2u);
    EXPECT_EQ(read.datagrams[0].bytes, payload);
    // The middle piece, written fourth, closes the last gap. Taking the time of the first piece to
    // arrive would give ...001 instead.
    EXPECT_EQ(read.datagrams[0].nanoseconds, 100000000004) << "the time of the fragment that completed it";
    EXPECT_EQ(channelhost::tools::AddressText(read.datagrams[0].from), "10.0.0.1:4000");
    EXPECT_EQ(read.datagrams[1].bytes, payload);
    EXPECT_EQ(read.datagrams[1].to.Port(), 8000);
    EXPECT_EQ(read.skipped, 1u) << "the fragment whose rest never came";
    // An unfinished datagram is no sign of a cut file: this field stays empty when the file itself
    // could be read to its end.
    EXPECT_EQ(read.cut, "");
}

// A frame's link-layer protocol field says what it carries: IP bytes behind an ARP or unknown
// protocol field are not taken for a datagram.
TEST_F(CaptureTest, LinkLayerProtocolFieldsAreChecked) {
    using namespace capture_frames;
    const auto d = Datagram(0, "10.0.0.1", 4000, "10.0.0.2", 8000, OscBytes().String("/l").String(","));
    const Bytes v4 = channelhost::tools::UdpPacket(d, 1);
    // Carries the same UDP part as the IPv4 packet, so all datagrams read back below can be
    // compared with the one payload.
    const Bytes v6 = Ipv6Packet(Bytes(v4.begin() + 20, v4.end()));
    // Linux "cooked" header, first form: 16 bytes with the protocol field in the last two. The
    // second form below is 20 bytes long and has the field at the very front.
    const auto sll = [](std::uint16_t protocol) {
        Bytes h(16, 0);
        Put16(h, 14, protocol);
        return h;
    };
    const auto sll2 = [](std::uint16_t protocol) {
        Bytes h(20, 0);
        Put16(h, 0, protocol);
        return h;
    };
    // DLT_NULL puts a 4-byte address family before the packet, in the byte order of the machine
    // that made the capture, so the reader has to accept either order. DLT_LOOP has the same field
    // in network order.
    const Bytes family2 = {2, 0, 0, 0};        // AF_INET, little-endian
    const Bytes family30 = {0, 0, 0, 30};      // AF_INET6 (macOS), big-endian
    const Bytes family7 = {7, 0, 0, 0};
    // A link type, its frames, and how many of them are real datagrams. Beside unknown protocols
    // there are two contradictions: an IPv4 packet announced as IPv6 and an IPv6 packet announced
    // as IPv4. Both are to be left out, so the field and the IP version have to agree.
    const struct {
        int link;
        std::vector<Bytes> frames;
        std::size_t datagrams;
    } cases[] = {
        {DLT_LINUX_SLL, {Concat(sll(0x0800), v4), Concat(sll(0x86DD), v6), Concat(sll(0x0806), v4), Concat(sll(0x86DD), v4)}, 2},
        {DLT_LINUX_SLL2, {Concat(sll2(0x0800), v4), Concat(sll2(0x88CC), v4)}, 1},
        {DLT_NULL, {Concat(family2, v4), Concat(family30, v6), Concat(family7, v4), Concat(family2, v6)}, 2},
        {DLT_LOOP, {Concat(Bytes{0, 0, 0, 2}, v4), Concat(Bytes{0, 0, 0, 9}, v4)}, 1},
    };
    for (const auto& c : cases) {
        const std::string path = folder_ + "/link" + std::to_string(c.link) + ".pcap";
        std::vector<Frame> frames;
        for (const Bytes& f : c.frames) frames.push_back({f});
        WriteCapture(path, c.link, frames);
        const Capture read = ReadCapture(path);
        EXPECT_EQ(read.datagrams.size(), c.datagrams) << "link type " << c.link;
        // A frame that gives no datagram must be counted and not just dropped. For the first row
        // that is 4 - 2 = 2.
        EXPECT_EQ(read.skipped, c.frames.size() - c.datagrams) << "link type " << c.link;
        for (const auto& r : read.datagrams) EXPECT_EQ(r.bytes, d.bytes) << "link type " << c.link;
    }
}

// A capture cut short (a full disk, a copy interrupted) reads up to the cut and says where;
// a capture written by another tool whose interface moves time stamps beyond any nanosecond
// count (a pcapng time offset) leaves those packets out instead of overflowing.
TEST_F(CaptureTest, ACutCaptureReadsUpToTheCutAndTimesOutOfRangeAreLeftOut) {
    const std::string path = folder_ + "/cut.pcap";
    {
        channelhost::tools::CaptureWriter writer(path);
        for (int i = 0; i < 3; ++i)
            writer.Write(Datagram(1000000000 + i, "127.0.0.1", 1, "127.0.0.1", 2, OscBytes().String("/c").String(",i").Int32(i)));
        writer.Close();
    }
    // Each packet here is 20 + 8 + 12 = 40 bytes, so the last record keeps its header and loses 10
    // of its bytes. The first two records stay whole.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10);
    const channelhost::tools::Capture cut = channelhost::tools::ReadCapture(path);
    EXPECT_EQ(cut.datagrams.size(), 2u);
    // The wording of the reason is left open but for this one word.
    EXPECT_NE(cut.cut.find("truncated"), std::string::npos) << cut.cut;

    // pcapng, little-endian: a section header, an interface of raw IP with nanosecond time
    // stamps and a time offset of 2^40 seconds, and one packet.
    Bytes file;
    // Appends a number with its lowest byte first, as the file's byte-order mark announces. The
    // blocks below are put together from these calls alone, so each block length has to agree with
    // the number of bytes written.
    const auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto le16 = [&](std::uint16_t v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // 28 is the size of the block in bytes, and it stands both near the start and at the end so
    // that a reader can go through the file either way. The section length of all ones means "not
    // stated".
    le32(0x0A0D0D0A); le32(28); le32(0x1A2B3C4D); le16(1); le16(0); le32(0xFFFFFFFF); le32(0xFFFFFFFF); le32(28);
    // 44 counts 16 bytes up to the options, 8 and 12 for the two options, 4 for their end mark and
    // 4 for the length repeated. Adding an option changes both places.
    le32(1); le32(44); le16(101); le16(0); le32(65535);
    // The option's value is one byte long. Writing it as 32 bits in little-endian order puts the 9
    // first and the three padding bytes after it.
    le16(9); le16(1); le32(9);                                    // if_tsresol: nanoseconds
    // A 64-bit value in two halves, the lower one first: 1 << 8 in the upper half is 2^(32 + 8) =
    // 2^40. In nanoseconds that is about 1.1 * 10^21, far beyond the 9.2 * 10^18 a signed 64-bit
    // count can hold.
    le16(14); le16(8); le32(0); le32(1u << 8);                    // if_tsoffset: 2^40 seconds
    le16(0); le16(0); le32(44);
    const Bytes packet = channelhost::tools::UdpPacket(Datagram(0, "127.0.0.1", 1, "127.0.0.1", 2, OscBytes().String("/o").String(",")), 1);
    // The eight 32-bit fields around the packet take 32 bytes, so with 20 + 8 + 8 = 36 bytes of
    // packet the block is 68 bytes long.
    const std::uint32_t epbLength = static_cast<std::uint32_t>(32 + packet.size());
    le32(6); le32(epbLength); le32(0); le32(0); le32(5); le32(static_cast<std::uint32_t>(packet.size()));
    le32(static_cast<std::uint32_t>(packet.size()));
    file.insert(file.end(), packet.begin(), packet.end());
    le32(epbLength);
    // Packet data is padded to a multiple of 4 in this format, and the code above writes no
    // padding. If the message is changed to another length, this stops the test before a wrong
    // file is read.
    ASSERT_EQ(packet.size() % 4, 0u);
    const std::string pcapng = folder_ + "/offset.pcapng";
    // The stream is a temporary, destroyed at the end of this statement, so the file is complete
    // and closed before ReadCapture opens it.
    std::ofstream(pcapng, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const channelhost::tools::Capture offset = channelhost::tools::ReadCapture(pcapng);
    EXPECT_EQ(offset.datagrams.size(), 0u);
    // The packet itself is well formed, so its time is the sole reason for leaving it out. It is
    // counted, and the file does not pass for a cut one.
    EXPECT_EQ(offset.skipped, 1u);
    EXPECT_EQ(offset.cut, "");
}

// Replay's timing, clock given: the first datagram is due a moment from now (so it is waited
// for as every other one is) and the rest keep their recorded distance from it; a loop of no
// recorded length, or under a millisecond of it, waits a second between passes; no speed and no
// time stamp wraps a time into the past.
TEST(ReplayTiming, TheScheduleKeepsTheRecordedSpacingWithoutFloodingOrOverflowing) {
    using channelhost::tools::ReplaySchedule;
    constexpr std::int64_t lead = ReplaySchedule::startLead;
    // Due takes the recorded time and the present time and returns when to send. The clock is an
    // argument, so nothing here waits and the results are exact. EndPass has to come between the
    // last datagram of one pass and the first of the next.
    ReplaySchedule normal(2.0);
    EXPECT_EQ(normal.Due(5000000, 1000), 1000 + lead);
    EXPECT_EQ(normal.Due(7000000, 1040), 1000 + lead + 1000000) << "2 ms recorded at speed 2";
    EXPECT_EQ(normal.Due(6000000, 1050), 1000 + lead + 1000000) << "a step back goes at once after the one before";
    // Counted from the first datagram: (9 - 5) ms / 2 = 2 ms. The step back to 6 ms does not shift
    // what follows; counting from it would give 2.5 ms.
    EXPECT_EQ(normal.Due(9000000, 1060), 1000 + lead + 2000000);
    normal.EndPass();  // 4 ms recorded in 3 gaps: the next pass starts 4 + 1.333 ms later, halved
    // 4000000 / 3 = 1333333, the average gap, is added so that the last and first datagrams of two
    // passes do not fall together. The sum halved is 2666666 ns after the start of the first pass,
    // and the 9999 given as the present time has no effect.
    EXPECT_EQ(normal.Due(5000000, 9999), 1000 + lead + (4000000 + 1333333) / 2);

    ReplaySchedule still(1.0);
    EXPECT_EQ(still.Due(42, 0), lead);
    EXPECT_EQ(still.Due(42, 20), lead);
    still.EndPass();
    EXPECT_EQ(still.Due(42, 30), lead + 1000000000) << "all at one time stamp: a second between passes";
    EXPECT_EQ(still.Due(42, 40), lead + 1000000000);

    // Three datagrams 2 ns apart, a span of 4 ns: a second between passes too, not 6 ns.
    ReplaySchedule burst(1.0);
    EXPECT_EQ(burst.Due(100, 0), lead);
    EXPECT_EQ(burst.Due(102, 10), lead + 2);
    EXPECT_EQ(burst.Due(104, 20), lead + 4);
    burst.EndPass();
    // The second is counted from the start of the pass, lead, and not from its last datagram at
    // lead + 4. So repeated passes start exactly one second apart, as the next one at lead +
    // 2000000000 shows.
    EXPECT_EQ(burst.Due(100, 30), lead + 1000000000) << "a span under a millisecond: a second between passes";
    burst.EndPass();
    EXPECT_EQ(burst.Due(100, 40), lead + 2000000000);
    // A span of exactly a millisecond in two gaps keeps its pace: the next pass 1.5 ms later.
    ReplaySchedule paced(1.0);
    EXPECT_EQ(paced.Due(0, 0), lead);
    EXPECT_EQ(paced.Due(500000, 10), lead + 500000);
    EXPECT_EQ(paced.Due(1000000, 20), lead + 1000000);
    paced.EndPass();
    // 1000000 ns of span and an average gap of 1000000 / 2 = 500000 ns. A millisecond is the
    // shortest span for which this rule holds and not the one-second wait.
    EXPECT_EQ(paced.Due(0, 30), lead + 1500000);

    ReplaySchedule slow(1e-13);
    EXPECT_EQ(slow.Due(0, 100), 100 + lead);
    // One recorded second at this speed would be 10^13 s, or 10^22 ns, more than 64 bits can hold.
    // The wait is therefore cut to longestWait, counted from the present time 200 and not from the
    // start of the pass.
    EXPECT_EQ(slow.Due(1000000000, 200), 200 + ReplaySchedule::longestWait) << "at most that long from now";
    ReplaySchedule extremes(1.0);
    EXPECT_EQ(extremes.Due(INT64_MIN, 0), lead);
    // The two stamps lie 2^64 - 1 ns apart, so subtracting them as signed 64-bit numbers would
    // overflow. The result has to be the longest wait and not a time in the past.
    EXPECT_EQ(extremes.Due(INT64_MAX, 1), 1 + ReplaySchedule::longestWait);
    extremes.EndPass();
    EXPECT_GT(extremes.Due(INT64_MIN, 2), 0) << "a pass never starts before the last one did";
}
