// The wire-format helpers that every OSC channel relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "osc/wire_format.h"

namespace {

TEST(WireFormat, Padd4AndStringSize) {
    // 0xFFFFFFFC is the largest multiple of four in 32 bits, so it must come back unchanged; the
    // next rounding step up would not fit in the type.
    const std::uint32_t in[] = {0, 1, 2, 3, 4, 5, 7, 8, 1517, 1518, 0xFFFFFFFCu};
    const std::uint32_t out[] = {0, 4, 4, 4, 4, 8, 8, 8, 1520, 1520, 0xFFFFFFFCu};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(out[i], oscwire::Padd4(in[i])) << in[i];
    // An OSC string of n characters takes Padd4(n + 1) bytes.
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 7, 8};
    // The terminating zero counts: 3 characters plus the zero fill 4 bytes, while 4 characters
    // need 5 and so take 8.
    const std::size_t sizes[] = {4, 4, 4, 4, 8, 8, 12};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sizes[i], oscwire::StringSize(lengths[i])) << lengths[i];
}

TEST(WireFormat, ByteOrder) {
    // Four different bytes, so that a wrong order shows in both checks. The read has to come
    // first, because Swap4 reverses the array in place.
    unsigned char bytes[4] = {0x3F, 0x80, 0x00, 0x01};
    EXPECT_EQ(0x3F800001u, oscwire::ReadBig32(bytes));
    oscwire::Swap4(bytes);
    EXPECT_EQ(0x01u, bytes[0]);
    EXPECT_EQ(0x00u, bytes[1]);
    EXPECT_EQ(0x80u, bytes[2]);
    EXPECT_EQ(0x3Fu, bytes[3]);
    const unsigned char tag[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(0x0102030405060708u, oscwire::ReadBig64(tag));
}

TEST(WireFormat, MeasureStringStaysInsideItsRange) {
    const char text[] = {'/', 'a', 'b', 0, 'x', 'y'};
    EXPECT_EQ(3u, oscwire::MeasureString(text, sizeof text));
    // The range begins on the zero byte itself: an empty string measures 0, which is distinct from
    // unterminated.
    EXPECT_EQ(0u, oscwire::MeasureString(text + 3, 3));
    // The zero byte lies just outside the range given.
    EXPECT_EQ(oscwire::unterminated, oscwire::MeasureString(text, 3));
    EXPECT_EQ(oscwire::unterminated, oscwire::MeasureString(text + 4, 2));
    // An empty range holds no zero byte, so even here the answer is unterminated and not length 0.
    EXPECT_EQ(oscwire::unterminated, oscwire::MeasureString(text, 0));
}

TEST(WireFormat, CopyMeasuredRefusesWhatDoesNotFit) {
    // Filled with 'q' so that the zero after "abc" can only come from CopyMeasured. Three
    // characters and the zero fill the field exactly.
    char field[4] = {'q', 'q', 'q', 'q'};
    EXPECT_TRUE(oscwire::CopyMeasured(field, "abc", 3));
    EXPECT_STREQ("abc", field);
    // Four characters would need five bytes. A refusal also empties the field, so neither the
    // earlier "abc" nor a cut-off "abcd" remains.
    EXPECT_FALSE(oscwire::CopyMeasured(field, "abcd", 4));
    EXPECT_STREQ("", field);
}

TEST(WireFormat, ZeroTailAreaReadsAsIfClearedBeforeEveryFill) {
    oscwire::ZeroTailArea<16> area;
    const std::string longer(12, 'L');
    area.Fill(longer.data(), longer.size());
    // The shorter fill follows one of 12 bytes, so bytes 2 to 11 held 'L' and must read as zero
    // again.
    area.Fill("ab", 2);
    EXPECT_EQ('a', area.bytes[0]);
    EXPECT_EQ('b', area.bytes[1]);
    for (std::size_t i = 2; i < 16; ++i) EXPECT_EQ(0, area.bytes[i]) << i;
    area.Fill(longer.data(), 16 > longer.size() ? longer.size() : 16);
    area.Clear();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(0, area.bytes[i]) << i;
    // A full area has no tail left to zero; the empty fill after it must then clear all 16 bytes,
    // with a null source allowed for a count of 0.
    const std::string full(16, 'F');
    area.Fill(full.data(), full.size());
    area.Fill(nullptr, 0);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(0, area.bytes[i]) << i;
}

TEST(WireFormat, TimeTags) {
    // The upper 32 bits count seconds since 1900, the lower 32 are a binary fraction of a second;
    // 2208988800 seconds separate 1900 from the Unix epoch.
    EXPECT_EQ(std::uint64_t{2208988800u} << 32, oscwire::TimeTagFromUnixNanoseconds(0));
    EXPECT_EQ((std::uint64_t{2208988801u} << 32) | 0x80000000u, oscwire::TimeTagFromUnixNanoseconds(1500000000));
    // Half a second before the epoch is the previous whole second plus a fraction of one half: the
    // seconds round down, not toward zero, since the fraction cannot be negative.
    EXPECT_EQ((std::uint64_t{2208988799u} << 32) | 0x80000000u, oscwire::TimeTagFromUnixNanoseconds(-500000000));

    const std::uint64_t now = std::uint64_t{1000} << 32;
    // 5 << 31 is 2.5 times 2^32, hence 2.5 seconds.
    EXPECT_EQ(2.5, oscwire::TimeTagDistance(now + (std::uint64_t{5} << 31), now));
    EXPECT_EQ(-0.25, oscwire::TimeTagDistance(now - (std::uint64_t{1} << 30), now));
    // Tags further apart than the 2^31 seconds a 64-bit difference of whole tags can carry:
    // the distance keeps its sign and size.
    const std::uint64_t late = std::uint64_t{0xFFFFFFFFu} << 32;
    EXPECT_EQ(-4294967294.0, oscwire::TimeTagDistance(std::uint64_t{1} << 32, late));
    EXPECT_EQ(4294967294.0, oscwire::TimeTagDistance(late, std::uint64_t{1} << 32));
    // 0.25 s minus 1000.5 s: the earlier tag also has the smaller fraction, so the seconds and
    // fraction differences must combine with the right sign.
    EXPECT_EQ(-1000.25, oscwire::TimeTagDistance(std::uint64_t{1} << 30, now + (std::uint64_t{1} << 31)));

    // The system clock's tag lies after 2020 and before the 2036 rollover.
    const std::uint64_t current = oscwire::SystemTimeTag();
    // 1577836800 is the start of 2020 in Unix seconds; the sum, 3786825600, still fits in 32
    // unsigned bits.
    EXPECT_GT(current >> 32, 2208988800u + 1577836800u);
}

TEST(WireFormat, Int32ArgumentTruncatesAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483520 is the largest float below 2^31 and must pass unchanged, while 2^31 itself
    // already saturates. Converting an out-of-range float or a NaN directly to an integer is
    // undefined in C++, so these cases need answers of their own.
    const struct {
        float in;
        std::int32_t out;
    } cases[] = {{2.7f, 2}, {-2.7f, -2}, {0.0f, 0}, {-0.9f, 0}, {2147483520.0f, 2147483520},
                 {2147483648.0f, INT32_MAX}, {-2147483648.0f, INT32_MIN}, {-2147483904.0f, INT32_MIN},
                 {inf, INT32_MAX}, {-inf, INT32_MIN}, {nan, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.out, oscwire::Int32Argument(c.in)) << c.in;
}

// The scan, the copy and the compare take different paths by length (word loops, overlapping
// moves, library calls): every length from 0 to 600, at every alignment within a word, against
// the plain byte-by-byte answers.
TEST(WireFormat, StringHelpersAgreeWithBytewiseAnswersAtEveryLength) {
    std::vector<unsigned char> source(700);
    // The pattern runs from '!' to 'z' and holds no zero, so the only terminator is the one
    // planted below. The furthest range ends at 7 + 600 + 9 = 616, within the 700 bytes.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>('!' + i % 90);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 600; ++length) {
            unsigned char* text = source.data() + offset;
            const unsigned char saved = text[length];
            text[length] = 0;
            // Measured inside a range that ends at, or some way past, the zero byte.
            EXPECT_EQ(length, oscwire::MeasureString(text, length + 1)) << offset << " " << length;
            EXPECT_EQ(length, oscwire::MeasureString(text, length + 9)) << offset << " " << length;
            EXPECT_EQ(oscwire::unterminated, oscwire::MeasureString(text, length)) << offset << " " << length;

            // 0xEE never occurs in the pattern, so a byte copied past the count cannot pass for an
            // untouched one.
            std::vector<unsigned char> copy(length + 16, 0xEE);
            oscwire::CopyShort(copy.data(), text, length);
            EXPECT_EQ(0, std::memcmp(copy.data(), text, length)) << offset << " " << length;
            EXPECT_EQ(0xEE, copy[length]) << "written past the count, " << offset << " " << length;
            EXPECT_TRUE(oscwire::SameShort(copy.data(), text, length)) << offset << " " << length;
            if (length > 0) {
                // A single flipped bit at the first, middle or last byte must be noticed; the
                // second XOR restores the copy before the next position. For length 1 all three
                // positions are 0.
                for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
                    copy[at] ^= 1;
                    EXPECT_FALSE(oscwire::SameShort(copy.data(), text, length)) << offset << " " << length << " " << at;
                    copy[at] ^= 1;
                }
            }
            // Without this the old zero would stay in the text and end the next, longer string one
            // byte early.
            text[length] = saved;
        }
    }
}

TEST(WireFormat, KeepMeasuredLeavesTheFieldHoldingExactlyTheString) {
    char field[8] = {};
    // The field carries over from step to step: the same string again, a longer one, shorter ones,
    // then 7 characters that just fit with their zero. The 8 characters of "/abcdefg" are refused
    // and leave the field empty, and the last entry shows that it can be filled again.
    const char* inputs[] = {"/ab", "/ab", "/abc", "/a", "", "/abcdef", "/abcdefg", "/a"};
    const bool fits[] = {true, true, true, true, true, true, false, true};
    for (int i = 0; i < 8; ++i) {
        const std::size_t length = std::strlen(inputs[i]);
        EXPECT_EQ(fits[i], oscwire::KeepMeasured(field, inputs[i], length)) << inputs[i];
        EXPECT_STREQ(fits[i] ? inputs[i] : "", field) << inputs[i];
    }
}

}  // namespace
