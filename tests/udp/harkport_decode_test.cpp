// Harkport's reading of datagrams as OSC messages (and as hex text), datagram by datagram on a
// real loopback socket, and the bounds of its reads.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <random>
#include <string>

#include "tests/support/packet_bytes.h"
#include "tests/support/sink_capture.h"
#include "tests/udp/udp_rig.h"
#include "udp/harkport.h"

namespace {

using testing_support::SinkCapture;
using udp_testing::Bytes;
using udp_testing::BytesOf;

using Osc = testing_support::OscBytes;

constexpr const char* unsupported = "Harkport: unsupported OSC format ";
constexpr const char* notUnderstood = "Harkport: OSC format not understood";

// One datagram, its mode (none: child 2 unlinked), and what must come of it. Unset
// expectations mean "that output keeps the value it had". The evaluation before each row found
// nothing, so an unchanged status is 0.
struct DecodeRow {
    const char* name;
    std::optional<float> mode;
    Bytes datagram;
    float status;
    std::optional<std::string> pattern;
    std::optional<float> value;
    std::optional<A3d_Vector> vector;
    std::optional<std::string> text;
    std::vector<std::string> lines;
};
// Rows print as their names in test listings.
void PrintTo(const DecodeRow& row, std::ostream* out) { *out << row.name; }

std::string LongAddress(std::size_t length) { return "/" + std::string(length - 1, 'a'); }

std::vector<DecodeRow> Rows() {
    const Bytes floatMessage = Osc().String("/a").String(",f").Float(1.0f);
    return {
        {"OneFloat", std::nullopt, floatMessage, 2, "/a", 1.0f, {}, {}, {}},
        {"OneInt", 0.0f, Osc().String("/a").String(",i").Int32(5), 2, "/a", 5.0f, {}, {}, {}},
        {"OneNegativeInt", 0.0f, Osc().String("/a").String(",i").Big32(0xFFFFFFFF), 2, "/a", -1.0f, {}, {}, {}},
        {"IntAbove2To24LosesPrecision", 0.0f, Osc().String("/a").String(",i").Int32((1 << 24) + 1), 2, "/a",
         16777216.0f, {}, {}, {}},
        {"AddressOfFourCharacters", 0.0f, Osc().String("/abc").String(",f").Float(0.25f), 2, "/abc", 0.25f, {}, {}, {}},
        {"OneFloatWithExtraBytesIsAVector", 0.0f, Osc().String("/a").String(",f").Float(1.0f).Big32(0), 3, "/a", {},
         A3d_Vector{1, 0, 0}, {}, {}},
        {"ThreeFloats", 0.0f, Osc().String("/pos").String(",fff").Float(1).Float(2).Float(0.5f), 3, "/pos", {},
         A3d_Vector{1, 2, 0.5f}, {}, {}},
        {"TwoMixed", 0.0f, Osc().String("/v").String(",if").Int32(-4).Float(8.5f), 3, "/v", {}, A3d_Vector{-4, 8.5f, 0},
         {}, {}},
        // The string's bytes 61 62 00 00 are read as a big-endian integer.
        {"IntAndStringReadAsTwoNumbers", 0.0f, Osc().String("/x").String(",is").Int32(5).String("ab"), 3, "/x", {},
         A3d_Vector{5, static_cast<float>(0x61620000), 0}, {}, {}},
        // Argument words beyond the datagram read as zero bytes.
        {"MissingArgumentWordsReadAsZero", 0.0f, Osc().String("/m").String(",fff").Float(7), 3, "/m", {},
         A3d_Vector{7, 0, 0}, {}, {}},
        {"FourNumbersNotUnderstood", 0.0f, Osc().String("/q").String(",ffff").Float(1).Float(2).Float(3).Float(4), -1,
         "", {}, {}, {}, {notUnderstood}},
        {"String", 0.0f, Osc().String("/s").String(",s").String("hello"), 0, "/s", {}, {}, "hello", {}},
        {"FirstOfSeveralStrings", 0.0f, Osc().String("/t").String(",ssf").String("hi").String("there").Float(1), 0,
         "/t", {}, {}, "hi", {}},
        {"NoArguments", 0.0f, Osc().String("/go").String(","), -1, "", {}, {}, {}, {unsupported}},
        {"NoTypeTagString", 0.0f, Osc().String("/go"), -1, "", {}, {}, {}, {unsupported}},
        {"UnknownFirstTag", 0.0f, Osc().String("/b").String(",b").Big32(0), -1, "", {}, {}, {}, {unsupported}},
        {"TagsWithoutComma", 0.0f, Osc().String("/b").String("ff").Float(1), -1, "", {}, {}, {}, {unsupported}},
        {"Empty", 0.0f, Bytes{}, -1, "", {}, {}, {}, {unsupported}},
        {"BundleIsReadAsAMessage", 0.0f, Osc().String("#bundle").Big32(0).Big32(1).Big32(8).String("/go").String(","),
         -1, "", {}, {}, {}, {unsupported}},
        {"TypeTagStringOver127Characters", 0.0f, Osc().String("/a").String("," + std::string(127, 'f')).Float(1), -1,
         "", {}, {}, {}, {unsupported}},
        {"TypeTagStringOf127Characters", 0.0f, Osc().String("/a").String("," + std::string(126, 'f')).Float(1), -1, "",
         {}, {}, {}, {notUnderstood}},
        // A refused address pattern: the type tag string is looked for at offset 4, inside it.
        {"AddressOver127CharactersInsideWhichTheTagsAreLookedFor", 0.0f, Osc().String(LongAddress(200)), -1, "", {},
         {}, {}, {unsupported}},
        {"AddressOver127CharactersHidingAStringTag", 0.0f,
         Osc().String("/xyz,s" + std::string(122, 'q')).String("found"), 0, "", {}, {}, "found", {}},
        {"WholeAreaWithoutAZero", 0.0f, Bytes(1518, 'a'), -1, "", {}, {}, {}, {unsupported}},
        {"StringToTheEndOfTheArea", 0.0f, Osc().String("/s").String(",s").Raw(Bytes(1510, 'z')), 0, "/s", {}, {},
         std::string(1510, 'z'), {}},
        {"Hex", 1.0f, floatMessage, 12, "2F6100002C6600003F800000", {}, {}, "/a", {"2F6100002C6600003F800000"}},
        {"HexOfEmptyDatagram", 1.0f, Bytes{}, 0, "", {}, {}, "", {""}},
        {"HexOfWholeArea", 1.0f, Bytes(1518, 0xAB), 1518, [] {
             std::string hex;
             for (int i = 0; i < 1518; ++i) hex += "AB";
             return hex;
         }(),
         {}, {}, "", {}},
        {"ModeTwoOutOfRange", 2.0f, floatMessage, 0, {}, {}, {}, {}, {"Harkport: mode out of range2"}},
        {"ModeMinusOneOutOfRange", -1.0f, floatMessage, 0, {}, {}, {}, {}, {"Harkport: mode out of range-1"}},
        {"ModeBeyond16BitsIsOsc", 65536.0f, floatMessage, 2, "/a", 1.0f, {}, {}, {}},
    };
}

class HarkportDecode : public ::testing::TestWithParam<DecodeRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Listen());
        rig.children.text.SetText("untouched");
        rig.children.pattern.SetText("untouched");
        rig.children.value.SetFloat(-7.0f);
        rig.children.vector.SetVector(A3d_Vector{-7, -7, -7});
        A3d_Matrix sentinel;
        for (float& m : sentinel.m) m = -7.0f;
        rig.children.matrix.SetMatrix(sentinel);
    }

    udp_testing::ReaderRig<Harkport> rig;
};

TEST_P(HarkportDecode, Row) {
    const DecodeRow& row = GetParam();
    if (row.mode) rig.LinkMode(*row.mode);
    SinkCapture sinks;
    EXPECT_EQ(rig.Deliver(row.datagram), row.status);
    EXPECT_EQ(rig.channel->StoredValue(), row.status);
    std::vector<std::string> lines = sinks.Texts(SinkLevel::Debug);
    if (std::string(row.name) == "HexOfWholeArea") {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], *row.pattern);
    } else {
        EXPECT_EQ(lines, row.lines);
    }

    EXPECT_STREQ(rig.children.pattern.GetText(), row.pattern ? row.pattern->c_str() : "untouched");
    EXPECT_STREQ(rig.children.text.GetText(), row.text ? row.text->c_str() : "untouched");
    EXPECT_EQ(rig.children.value.GetFloat(), row.value.value_or(-7.0f));
    const A3d_Vector vector = rig.children.vector.GetVector();
    const A3d_Vector expectedVector = row.vector.value_or(A3d_Vector{-7, -7, -7});
    EXPECT_EQ(vector.x, expectedVector.x);
    EXPECT_EQ(vector.y, expectedVector.y);
    EXPECT_EQ(vector.z, expectedVector.z);
    EXPECT_EQ(rig.children.matrix.GetMatrix().m[0], -7.0f) << "the matrix output is never written";
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
    EXPECT_EQ(rig.children.senderPort.GetFloat(), rig.peer.Port());
}

INSTANTIATE_TEST_SUITE_P(EveryMode, HarkportDecode, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<DecodeRow>& info) { return std::string(info.param.name); });

// "Unchanged" is the status the previous evaluation left.
TEST(HarkportStatus, StringAndOutOfRangeModeKeepThePreviousStatus) {
    udp_testing::ReaderRig<Harkport> rig;
    ASSERT_TRUE(rig.Listen());
    const Bytes number = Osc().String("/n").String(",f").Float(3);
    const Bytes text = Osc().String("/s").String(",s").String("x");
    const Bytes refused = Osc().String("/go").String(",");
    EXPECT_EQ(rig.Deliver(number), 2.0f);
    EXPECT_EQ(rig.Deliver(text), 2.0f);
    EXPECT_EQ(rig.Deliver(refused), -1.0f);
    EXPECT_EQ(rig.Deliver(text), -1.0f);
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);  // nothing arrived
    EXPECT_EQ(rig.Deliver(text), 0.0f);
    rig.LinkMode(9.0f);
    EXPECT_EQ(rig.Deliver(Osc().String("/v").String(",ff").Float(1).Float(2)), 0.0f);
    rig.children.mode.SetFloat(0.0f);
    EXPECT_EQ(rig.Deliver(Osc().String("/v").String(",ff").Float(1).Float(2)), 3.0f);
    rig.children.mode.SetFloat(9.0f);
    EXPECT_EQ(rig.Deliver(number), 3.0f);
    // A discarded oversized datagram found nothing usable.
    rig.children.mode.SetFloat(0.0f);
    EXPECT_EQ(rig.Deliver(Bytes(1600, 'x')), -10040.0f);
    EXPECT_EQ(rig.Deliver(text), 0.0f);
}

TEST(HarkportStatus, ShorterMessageShowsNothingOfTheLongerOneBefore) {
    udp_testing::ReaderRig<Harkport> rig;
    ASSERT_TRUE(rig.Listen());
    EXPECT_EQ(rig.Deliver(Osc().String("/long/address").String(",fff").Float(1).Float(2).Float(3)), 3.0f);
    // Three tags, one word: the other two lie where the earlier message had its numbers.
    EXPECT_EQ(rig.Deliver(Osc().String("/long/address").String(",fff").Float(9)), 3.0f);
    const A3d_Vector v = rig.children.vector.GetVector();
    EXPECT_EQ(v.x, 9.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// Datagrams of every length up to the area's, mostly of OSC's own characters, so that address
// patterns, type tag strings and argument offsets land anywhere, the area's end included. A
// read outside the receive area would show under the address sanitizer; here the channel must
// at least keep to its statuses and stay listening.
TEST(HarkportBounds, AnyDatagramKeepsToItsStatusesAndTheChannelListens) {
    udp_testing::ReaderRig<Harkport> rig;
    ASSERT_TRUE(rig.Listen());
    SinkCapture sinks;
    std::mt19937 random(20240611);
    const std::uint8_t alphabet[] = {0, 0, 0, ',', ',', 'f', 'i', 's', 's', '/', 'a', 0x3F, 0x80, 0xFF};
    for (int i = 0; i < 600; ++i) {
        const std::size_t length = i < 40 ? 1518 - i : random() % 1519;
        Bytes datagram(length);
        for (auto& byte : datagram) byte = alphabet[random() % sizeof alphabet];
        if (length > 0 && i % 3 == 0) datagram[0] = '/';
        // A message Harkport does not decode keeps the status the channel had.
        const float before = rig.channel->StoredValue();
        const float status = rig.Deliver(datagram);
        ASSERT_TRUE(status == -1.0f || status == 2.0f || status == 3.0f || status == before)
            << "datagram " << i << " of " << length << " bytes gave " << status;
        ASSERT_TRUE(rig.Listening());
    }
}

}  // namespace
