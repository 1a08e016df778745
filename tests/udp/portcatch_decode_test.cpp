// Portcatch's decode modes, datagram by datagram on a real loopback socket.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <optional>
#include <string>

#include "tests/support/packet_bytes.h"
#include "tests/support/sink_capture.h"
#include "tests/udp/udp_rig.h"
#include "udp/portcatch.h"

namespace {

using testing_support::SinkCapture;
using udp_testing::Bytes;
using udp_testing::BytesOf;

using testing_support::NativeFloats;

// Fills the bytes with 1, 2, 3 and so on, wrapping to 0 at index 255. Neighbours always differ, so
// a buffer that came back shifted by a byte or cut short would not compare equal.
Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

// Sixteen different floats from -3.0 to 4.5 in steps of 0.5, in the machine's own byte order. The
// Matrix row uses the result twice, as the datagram and as the expected matrix, so it demands a
// plain copy with no reordering of elements.
Bytes SixteenFloats() {
    Bytes bytes;
    for (int i = 0; i < 16; ++i) {
        Bytes one = NativeFloats({0.5f * i - 3.0f});
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// One datagram, the mode it is read in (none: child 2 unlinked), and what must come of it.
// Unset expectations mean "that output keeps the value it had".
struct DecodeRow {
    const char* name;
    std::optional<float> mode;
    Bytes datagram;
    // Expected both as the return value of the evaluation and as the value the channel stores.
    float status;
    // An empty string here is not the same as unset: it demands that the text was overwritten with
    // nothing, as in the row whose 1518 characters are refused.
    std::optional<std::string> text;
    std::optional<float> value;
    std::optional<A3d_Vector> vector;
    std::optional<Bytes> matrix;  // the sixteen floats' bytes
    std::optional<Bytes> buffer;
    // The complete list of debug lines, in order. An empty list means that the datagram must pass
    // without any debug line.
    std::vector<std::string> lines;
};
// Rows print as their names in test listings.
void PrintTo(const DecodeRow& row, std::ostream* out) { *out << row.name; }

// Initialisers follow the field order of DecodeRow. The rows pair up around limits: 1517
// characters are shown, while 1518 still return 1518 but leave an empty text. A wrong length for
// value, vector or matrix returns 0 and writes no data output. The mode is truncated and cut to 16
// bits, so 4.9 reads as 4 and 65536 as 0, which is text. The bytes 00 00 80 3F are 1.0f in
// little-endian order.
std::vector<DecodeRow> Rows() {
    return {
        {"TextWholeDatagram", 0.0f, BytesOf("hello"), 5, "hello", {}, {}, {}, {}, {}},
        {"TextEndsAtFirstZero", 0.0f, Bytes{0x61, 0x62, 0x00, 0x63, 0x64}, 5, "ab", {}, {}, {}, {}, {}},
        {"TextModeWithoutModeChild", std::nullopt, BytesOf("abc"), 3, "abc", {}, {}, {}, {}, {}},
        {"ModeBeyond16BitsIsText", 65536.0f, BytesOf("abc"), 3, "abc", {}, {}, {}, {}, {}},
        {"TextOf1517CharactersFits", 0.0f, Bytes(1517, 'q'), 1517, std::string(1517, 'q'), {}, {}, {}, {}, {}},
        {"TextOf1518CharactersIsRefused", 0.0f, Bytes(1518, 'q'), 1518, "", {}, {}, {}, {}, {}},
        {"ValueFourBytes", 1.0f, Bytes{0x00, 0x00, 0x80, 0x3F}, 4, {}, 1.0f, {}, {}, {}, {}},
        {"ValueThreeBytesIsNotAValue", 1.0f, Bytes{0x00, 0x80, 0x3F}, 0, {}, {}, {}, {}, {}, {}},
        {"ValueFiveBytesIsNotAValue", 1.0f, Bytes{0x00, 0x00, 0x80, 0x3F, 0x00}, 0, {}, {}, {}, {}, {}, {}},
        {"Vector", 2.0f, Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}, 12, {}, {}, A3d_Vector{1, 2, 3}, {}, {}, {}},
        {"VectorWrongLength", 2.0f, NativeFloats({1, 2}), 0, {}, {}, {}, {}, {}, {}},
        {"Matrix", 3.0f, SixteenFloats(), 64, {}, {}, {}, SixteenFloats(), {}, {}},
        {"MatrixWrongLength", 3.0f, Bytes(63, 1), 0, {}, {}, {}, {}, {}, {}},
        {"Osc", 4.0f, Bytes{0x2F, 0x61, 0, 0}, 4, {}, {}, {}, {}, {},
         {"Portcatch: OSC not supported, see dedicated Harkport channel 4"}},
        {"OscFromAFraction", 4.9f, BytesOf("xyz"), 3, {}, {}, {}, {}, {},
         {"Portcatch: OSC not supported, see dedicated Harkport channel 4"}},
        {"Hex", 5.0f, Bytes{0x41, 0x0A, 0xFF}, 3, "A\n\xFF", {}, {}, {}, {}, {"410AFF"}},
        {"HexOfEmptyDatagram", 5.0f, Bytes{}, 0, "", {}, {}, {}, {}, {""}},
        {"Buffer", 6.0f, Counting(100), 100, {}, {}, {}, {}, Counting(100), {}},
        {"BufferFull", 6.0f, Counting(1518), 1518, {}, {}, {}, {}, Counting(1518), {}},
        {"BufferEmpty", 6.0f, Bytes{}, 0, {}, {}, {}, {}, Bytes{}, {}},
        {"ModeSevenOutOfRange", 7.0f, BytesOf("abcd"), 4, {}, {}, {}, {}, {}, {"Portcatch: mode out of range7"}},
        {"ModeMinusOneOutOfRange", -1.0f, BytesOf("ab"), 2, {}, {}, {}, {}, {}, {"Portcatch: mode out of range-1"}},
    };
}

class PortcatchDecode : public ::testing::TestWithParam<DecodeRow> {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no row is judged on a reader
        // that does not listen.
        ASSERT_TRUE(rig.Listen());
        // Sentinels, so that an output that must not be written shows it was.
        rig.children.text.SetText("untouched");
        rig.children.value.SetFloat(-7.0f);
        rig.children.vector.SetVector(A3d_Vector{-7, -7, -7});
        A3d_Matrix sentinel;
        for (float& m : sentinel.m) m = -7.0f;
        rig.children.matrix.SetMatrix(sentinel);
        // One byte that no row expects as its whole buffer. It tells "buffer not written" from
        // "buffer written as empty", which BufferEmpty needs.
        const std::uint8_t marker[] = {0xEE};
        rig.children.buffer.SetData(marker, 1);
    }

    udp_testing::ReaderRig<Portcatch> rig;
};

TEST_P(PortcatchDecode, Row) {
    const DecodeRow& row = GetParam();
    // Linked only after the reader already listens, which works because the mode is read with each
    // datagram and is not part of the set-up.
    if (row.mode) rig.LinkMode(*row.mode);
    // Created after SetUp has listened, so the lines of the set-up stay out of the exact
    // comparison below.
    SinkCapture sinks;
    EXPECT_EQ(rig.Deliver(row.datagram), row.status);
    EXPECT_EQ(rig.channel->StoredValue(), row.status);
    EXPECT_EQ(sinks.Texts(SinkLevel::Debug), row.lines);

    EXPECT_STREQ(rig.children.text.GetText(), row.text ? row.text->c_str() : "untouched");
    EXPECT_EQ(rig.children.value.GetFloat(), row.value.value_or(-7.0f));
    const A3d_Vector vector = rig.children.vector.GetVector();
    const A3d_Vector expectedVector = row.vector.value_or(A3d_Vector{-7, -7, -7});
    EXPECT_EQ(vector.x, expectedVector.x);
    EXPECT_EQ(vector.y, expectedVector.y);
    EXPECT_EQ(vector.z, expectedVector.z);
    const A3d_Matrix matrix = rig.children.matrix.GetMatrix();
    // Comparing the bytes of the matrix instead of its floats makes the check bit-exact. A matrix
    // that must stay untouched is checked by its first element against the sentinel.
    Bytes matrixBytes(64);
    std::memcpy(matrixBytes.data(), matrix.m, 64);
    if (row.matrix)
        EXPECT_EQ(matrixBytes, *row.matrix);
    else
        EXPECT_EQ(matrix.m[0], -7.0f);
    const Bytes buffer(rig.children.buffer.GetData(), rig.children.buffer.GetData() + rig.children.buffer.GetSize());
    EXPECT_EQ(buffer, row.buffer.value_or(Bytes{0xEE}));

    // Whatever the mode, and whether or not the length was accepted: the sender.
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
    EXPECT_EQ(rig.children.senderPort.GetFloat(), rig.peer.Port());
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryMode, PortcatchDecode, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<DecodeRow>& info) { return std::string(info.param.name); });

TEST(PortcatchDecodeSequence, ShorterDatagramShowsNothingOfTheLongerOneBefore) {
    udp_testing::ReaderRig<Portcatch> rig;
    ASSERT_TRUE(rig.Listen());
    EXPECT_EQ(rig.Deliver(BytesOf("a long first datagram")), 21.0f);
    EXPECT_EQ(rig.Deliver(BytesOf("xy")), 2.0f);
    EXPECT_STREQ(rig.children.text.GetText(), "xy");
    // After a discarded oversized datagram, whose bytes the area held for a moment.
    EXPECT_EQ(rig.Deliver(Bytes(2000, 'z')), -10040.0f);
    // Only one character long, so any leftover "z" from the discarded datagram would show behind
    // it.
    EXPECT_EQ(rig.Deliver(BytesOf("k")), 1.0f);
    EXPECT_STREQ(rig.children.text.GetText(), "k");
}

TEST(PortcatchDecodeSequence, ModeIsReadAnewForEveryDatagram) {
    udp_testing::ReaderRig<Portcatch> rig;
    ASSERT_TRUE(rig.Listen());
    rig.LinkMode(1.0f);
    EXPECT_EQ(rig.Deliver(NativeFloats({2.5f})), 4.0f);
    EXPECT_EQ(rig.children.value.GetFloat(), 2.5f);
    rig.children.mode.SetFloat(0.0f);
    // "text" is four bytes long, exactly what mode 1 accepts as a value. The value staying at 2.5
    // therefore proves that the new mode was used, and not the mode of the datagram before.
    EXPECT_EQ(rig.Deliver(BytesOf("text")), 4.0f);
    EXPECT_STREQ(rig.children.text.GetText(), "text");
    EXPECT_EQ(rig.children.value.GetFloat(), 2.5f);
}

// The outputs are never linked, since the rig is started without LinkOutputs. The status must
// still report the length as if the data had been handed on. Mode 4 is left out because it has no
// data output, only a debug line.
TEST(PortcatchDecodeSequence, MissingDataChildIsSkipped) {
    udp_testing::ReaderRig<Portcatch> rig;
    const std::uint16_t port = udp_testing::FreePort();
    ASSERT_EQ(rig.Start(port), 0.0f);
    for (float mode : {0.0f, 1.0f, 2.0f, 3.0f, 5.0f, 6.0f}) {
        SCOPED_TRACE(mode);
        rig.LinkMode(mode);
        // Modes 1, 2 and 3 need exactly 4, 12 and 64 bytes; another length would return 0 for that
        // reason and hide what is tested. The remaining modes take the nine bytes as they are.
        const Bytes datagram = mode == 1.0f ? Bytes(4, 1) : mode == 2.0f ? Bytes(12, 1) : mode == 3.0f ? Bytes(64, 1) : Bytes(9, 'a');
        EXPECT_EQ(rig.Deliver(datagram), static_cast<float>(datagram.size()));
    }
}

}  // namespace
