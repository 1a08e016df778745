// Argsifter: what a message puts into its children, which statuses it stores, the lines it
// writes, and that no packet makes it read outside its message area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "tests/decoders/sifter_fixture.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"

using osc_testing::Bytes;
using osc_testing::Packet;
using testing_support::MakeChannel;
using testing_support::SinkCapture;
using osc_testing::ArgsifterTest;

namespace {

// Number tags (f and i) fill the value children and s tags fill the text children, each group in
// tag order, so the int after the float lands in values[1] while "hi" starts at texts[0]. The
// result is the count of arguments, 3 here, and a decoded message writes no line.
TEST_F(ArgsifterTest, DeliversEachArgumentToItsChildInTagOrder) {
    Bytes message = Packet().String("/a").String(",fis").Float(1.0f).Int32(7).String("hi");
    EXPECT_EQ(3.0f, Run(message));
    EXPECT_EQ(3.0f, Stored());
    EXPECT_EQ("/a", Text(address));
    EXPECT_EQ(1.0f, values[0].GetFloat());
    EXPECT_EQ(7.0f, values[1].GetFloat());
    EXPECT_EQ("hi", Text(texts[0]));
    EXPECT_EQ(",fis", Text(typeTags));
    EXPECT_TRUE(capture.Lines().empty());
}

// The eight bytes are "/go" with its zero and "," padded to four. Zero is a proper result here,
// told apart from a refusal by the silent sinks and the two texts written.
TEST_F(ArgsifterTest, MessageWithoutArgumentsGivesZero) {
    EXPECT_EQ(0.0f, Run(osc_testing::FromHex("2F 67 6F 00 2C 00 00 00")));
    EXPECT_EQ("/go", Text(address));
    EXPECT_EQ(",", Text(typeTags));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(ArgsifterTest, NumbersArriveAsFloats) {
    struct Case {
        const char* name;
        char tag;
        std::uint32_t bits;
        float expected;
    } cases[] = {
        {"int -1", 'i', 0xFFFFFFFFu, -1.0f},
        {"int 2^24 + 1 rounds to the nearest float", 'i', (1u << 24) + 1, 16777216.0f},
        {"int most negative", 'i', 0x80000000u, -2147483648.0f},
        {"float 1.0", 'f', 0x3F800000u, 1.0f},
        {"float -0.5", 'f', 0xBF000000u, -0.5f},
    };
    // Each case puts its raw bits behind a single tag, so the same four bytes are read as a signed
    // integer or as a float. 2^24 + 1 is 16777217, halfway between the floats 16777216 and
    // 16777218, and the tie goes to the even one.
    for (const auto& c : cases) {
        Bytes message = Packet().String("/n").String(std::string(",") + c.tag).Big32(c.bits);
        EXPECT_EQ(1.0f, Run(message)) << c.name;
        EXPECT_EQ(c.expected, values[0].GetFloat()) << c.name;
    }
}

// Only values[0] stays linked and no text child at all. The result still counts every argument
// whose tag is known, 4, so the loss shows only in the warnings: one line per lost argument, in
// tag order.
TEST_F(ArgsifterTest, ArgumentsBeyondTheChildrenAreCountedAndReportedAsLost) {
    host::ClearSlot(*sifter, Argsifter::valueSlot);
    host::LinkChild(*sifter, Argsifter::valueSlot, &values[0]);
    host::ClearSlot(*sifter, Argsifter::textSlot);
    Bytes message = Packet().String("/v").String(",fffs").Float(1).Float(2).Float(3).String("gone");
    EXPECT_EQ(4.0f, Run(message));
    EXPECT_EQ(1.0f, values[0].GetFloat());
    EXPECT_EQ((std::vector<std::string>{Argsifter::valueLossText, Argsifter::valueLossText, Argsifter::textLossText}),
              Warnings());
    EXPECT_TRUE(Debug().empty());
}

// The size of an unknown argument can't be known, so the position stays where it is: after x the
// second f reads the very next four bytes, 2.5. The unknown tag is left out of the count, hence 2
// for three tags.
TEST_F(ArgsifterTest, UnknownTagIsReportedAndConsumesNoBytes) {
    Bytes message = Packet().String("/u").String(",fxf").Float(1.5f).Float(2.5f);
    EXPECT_EQ(2.0f, Run(message));
    EXPECT_EQ(1.5f, values[0].GetFloat());
    EXPECT_EQ(2.5f, values[1].GetFloat());
    // The address pattern was written first, then replaced.
    EXPECT_EQ(Argsifter::notUnderstoodAddress, Text(address));
    EXPECT_EQ((std::vector<std::string>{Argsifter::unknownTagText, Argsifter::notUnderstoodText}), Debug());
}

// The first character is passed over whether or not it is a comma. Of "ff" one tag is left, which
// takes 4.0; the 5.0 is never read. The type tag child still gets the whole string.
TEST_F(ArgsifterTest, TypeTagsWithoutCommaLoseTheirFirstTag) {
    Bytes message = Packet().String("/c").String("ff").Float(4.0f).Float(5.0f);
    EXPECT_EQ(1.0f, Run(message));
    EXPECT_EQ(4.0f, values[0].GetFloat());
    EXPECT_EQ("ff", Text(typeTags));
    EXPECT_EQ((std::vector<std::string>{Argsifter::noColonText}), Debug());
}

// A later comma uses up no argument bytes, adds nothing to the count and, unlike an unknown tag,
// writes no line.
TEST_F(ArgsifterTest, CommasAfterTheFirstAreSkipped) {
    Bytes message = Packet().String("/c").String(",f,s").Float(4.0f).String("x");
    EXPECT_EQ(2.0f, Run(message));
    EXPECT_EQ(4.0f, values[0].GetFloat());
    EXPECT_EQ("x", Text(texts[0]));
    EXPECT_TRUE(capture.Lines().empty());
}

// Nothing resets the children between messages. The second message has one float, so values[1] and
// both texts still show the first message, and a reader has to use the result to tell how many are
// fresh.
TEST_F(ArgsifterTest, ChildrenTheMessageDoesNotReachKeepTheirValues) {
    Run(Packet().String("/a").String(",ffss").Float(1).Float(2).String("one").String("two"));
    EXPECT_EQ(1.0f, Run(Packet().String("/b").String(",f").Float(9)));
    EXPECT_EQ(9.0f, values[0].GetFloat());
    EXPECT_EQ(2.0f, values[1].GetFloat());
    EXPECT_EQ("one", Text(texts[0]));
    EXPECT_EQ("two", Text(texts[1]));
}

// The empty string is its terminating zero padded to four bytes. Were it taken as zero bytes long,
// the float behind it would be read four bytes too early and give 0 instead of 3.
TEST_F(ArgsifterTest, EmptyStringArgumentTakesFourBytes) {
    EXPECT_EQ(2.0f, Run(Packet().String("/e").String(",sf").String("").Float(3)));
    EXPECT_EQ("", Text(texts[0]));
    EXPECT_EQ(3.0f, values[0].GetFloat());
}

// The terminating zero counts before rounding up: four characters and a zero are five bytes,
// padded to eight. The type tags therefore start at byte 8 and the float at byte 12.
TEST_F(ArgsifterTest, AddressLengthMultipleOfFourIsFollowedByFourZeros) {
    EXPECT_EQ(1.0f, Run(Packet().String("/abc").String(",f").Float(6)));
    EXPECT_EQ("/abc", Text(address));
    EXPECT_EQ(6.0f, values[0].GetFloat());
}

// The x tag matters here: an unknown tag replaces the address text, and with the address slot
// empty that second write has to be left out as well as the first.
TEST_F(ArgsifterTest, WorksWithoutOptionalChildren) {
    host::ClearSlot(*sifter, Argsifter::addressSlot);
    host::ClearSlot(*sifter, Argsifter::typeTagSlot);
    EXPECT_EQ(1.0f, Run(Packet().String("/o").String(",x,f").Float(8)));
    EXPECT_EQ(8.0f, values[0].GetFloat());
}

// Sizes and first bytes: which refusals keep the stored value, and that a refusal writes no child.
TEST_F(ArgsifterTest, RefusalsWriteNoChildAndStoreOnlyWhatTheTableSays) {
    struct Case {
        const char* name;
        Bytes bytes;
        float status;
        bool stored;
        std::string line;
    } cases[] = {
        {"5 bytes", Packet().Raw("/abcd"), -1.0f, false, Argsifter::bufferUnderflowText},
        {"empty", Bytes{}, -1.0f, false, Argsifter::bufferUnderflowText},
        {"1519 bytes", Packet().String("/big").String(",").Fill(1507, 0), -1.0f, false,
         std::string(Argsifter::bufferTooLargeText) + "1518"},
        {"bundle", Packet().BundleHeader().Element(Packet().String("/in").String(",f").Float(1)), -3.0f, true,
         Argsifter::bundleText},
        {"neither # nor /", Packet().String("xyz").String(",f").Float(1), -1.0f, true, Argsifter::badStartText},
    };
    // A good message first gives each child and the stored value a known content, status 3, so
    // whatever a refusal touches shows up. A wrong size returns -1 but leaves the 3 stored, while
    // a wrong first byte or a bundle replaces it with its own status.
    for (const auto& c : cases) {
        ASSERT_EQ(3.0f, Run(Packet().String("/prev").String(",fsf").Float(1).String("s").Float(2))) << c.name;
        EXPECT_EQ(c.status, Run(c.bytes)) << c.name;
        EXPECT_EQ(c.stored ? c.status : 3.0f, Stored()) << c.name;
        EXPECT_EQ(std::vector<std::string>{c.line}, Debug()) << c.name;
        EXPECT_EQ("/prev", Text(address)) << c.name;
        EXPECT_EQ(",fsf", Text(typeTags)) << c.name;
        EXPECT_EQ(1.0f, values[0].GetFloat()) << c.name;
        EXPECT_EQ("s", Text(texts[0])) << c.name;
    }
}

TEST_F(ArgsifterTest, MissingBufferIsRefusedWithoutStoring) {
    Run(Packet().String("/a").String(",f").Float(1));
    host::ClearSlot(*sifter, Argsifter::bufferSlot);
    // The channel is evaluated directly, since there is no linked Buffer left to fill. The
    // returned -1 and the stored 1 of the message before differ on purpose.
    EXPECT_EQ(-1.0f, sifter->GetFloat());
    EXPECT_EQ(1.0f, Stored());
    EXPECT_EQ((std::vector<std::string>{Argsifter::bufferMissingText}), Debug());
}

TEST_F(ArgsifterTest, SixAndFifteenHundredEighteenBytesAreDecoded) {
    // The smallest message: "/" and a type tag string cut to two bytes; the area reads zero
    // behind it.
    EXPECT_EQ(0.0f, Run(Packet().Raw(std::string("/\0\0\0,\0", 6))));
    EXPECT_EQ("/", Text(address));
    EXPECT_EQ(",", Text(typeTags));

    // The sizes add up to the limit: 8 for the address, 4 for the tags, 1500 for the string with
    // its zero, 4 for the float and 2 of filling make 1518.
    Bytes largest = Packet().String("/big").String(",sf").String(std::string(1499, 'y')).Float(2).Fill(2, 0);
    ASSERT_EQ(1518u, largest.size());
    EXPECT_EQ(2.0f, Run(largest));
    EXPECT_EQ(std::string(1499, 'y'), Text(texts[0]));
    EXPECT_EQ(2.0f, values[0].GetFloat());
}

TEST_F(ArgsifterTest, ArgumentsBehindTheReceivedBytesReadAsZero) {
    // The old contents make the zero and the empty text visible as writes. The message is eight
    // bytes long, yet both arguments are counted, because the area behind the received bytes is
    // zero and still readable.
    values[0].SetFloat(5);
    values[1].SetFloat(5);
    texts[0].SetText("old");
    // The message claims a float and a string but stops after the type tag string.
    EXPECT_EQ(2.0f, Run(Packet().String("/z").String(",fs")));
    EXPECT_EQ(0.0f, values[0].GetFloat());
    EXPECT_EQ("", Text(texts[0]));
}

// In the second message the arguments start at byte 12. The first left 1.0 at byte 16 and 2.0 at
// byte 20, which would turn up in values[1] and values[2] if the area were not zeroed between
// packets.
TEST_F(ArgsifterTest, AShortMessageAfterALongOneSeesZerosNotTheOldBytes) {
    Run(Packet().String("/long").String(",fff").Float(1).Float(2).Float(3));
    EXPECT_EQ(3.0f, Run(Packet().String("/s").String(",fff")));
    for (auto& v : values) EXPECT_EQ(0.0f, v.GetFloat());
}

// An address of 130 characters gives an empty text, one of 127 is given whole. The skip works from
// the real length in both cases, so the float behind is found either way.
TEST_F(ArgsifterTest, LongAddressIsGivenAsEmptyTextButStillSkipped) {
    const std::string longAddress = "/" + std::string(129, 'a');
    EXPECT_EQ(1.0f, Run(Packet().String(longAddress).String(",f").Float(3.5f)));
    EXPECT_EQ("", Text(address));
    EXPECT_EQ(3.5f, values[0].GetFloat());

    const std::string longest = "/" + std::string(126, 'a');
    EXPECT_EQ(1.0f, Run(Packet().String(longest).String(",f").Float(1)));
    EXPECT_EQ(longest, Text(address));
}

// 128 characters are one too many for the type tag text. It is left empty, so no comma is found
// and no argument is tried, which is why no loss warning appears. With 127 characters the comma
// and 126 tags remain, and the absent floats read as zero and still count.
TEST_F(ArgsifterTest, LongTypeTagStringDecodesNothing) {
    std::string tags = "," + std::string(127, 'f');
    Packet message = Packet().String("/t").String(tags);
    for (int n = 0; n < 127; ++n) message.Float(1);
    EXPECT_EQ(0.0f, Run(message));
    EXPECT_EQ("", Text(typeTags));
    EXPECT_EQ((std::vector<std::string>{Argsifter::noColonText}), Debug());
    EXPECT_TRUE(Warnings().empty());

    tags.pop_back();  // 127 characters fit
    EXPECT_EQ(126.0f, Run(Packet().String("/t").String(tags)));
    EXPECT_EQ(tags, Text(typeTags));
}

TEST_F(ArgsifterTest, DecodeMessageAddsStartToTheArgumentPosition) {
    Run(Packet().String("/d").String(",f").Float(1).Float(2));
    EXPECT_EQ(1, sifter->DecodeMessage(4, 0, 0));
    EXPECT_EQ(2.0f, values[0].GetFloat());
}

TEST(ArgsifterHelpers, Swap4AndPadd4) {
    auto sifter = MakeChannel<Argsifter>();
    char bytes[4] = {1, 2, 3, 4};
    sifter->Swap4(bytes);
    EXPECT_EQ((std::vector<char>{4, 3, 2, 1}), std::vector<char>(bytes, bytes + 4));
    // Padd4 rounds up to the next multiple of four and leaves multiples alone: 5 gives 8, but 4
    // stays 4. A caller that measures a string must add its zero first.
    const unsigned int in[] = {0, 1, 2, 3, 4, 5, 8, 1517, 1518};
    const int out[] = {0, 4, 4, 4, 4, 8, 8, 1520, 1520};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], sifter->Padd4(in[i])) << in[i];
}

// ---- Reads at the edge of the area ----

TEST_F(ArgsifterTest, AddressOf1517CharactersLeavesNoRoomForTypeTags) {
    // The address and its zero fill all 1518 bytes, and padding would carry the next position to
    // 1520. The tags are never reached, so their child keeps its text, while the address child is
    // emptied because the address is too long for it.
    Bytes message = Packet().Raw("/" + std::string(1516, 'a')).Fill(1, 0);
    ASSERT_EQ(1518u, message.size());
    typeTags.SetText("kept");
    EXPECT_EQ(0.0f, Run(message));
    EXPECT_EQ("", Text(address));
    EXPECT_EQ("kept", Text(typeTags));
    EXPECT_EQ((std::vector<std::string>{Argsifter::runsPastAreaText}), Debug());
}

TEST_F(ArgsifterTest, UnterminatedStringsAreNotRead) {
    struct Case {
        const char* name;
        Bytes bytes;
        float status;
    } cases[] = {
        {"address without zero", Packet().Raw("/").Fill(1517, 'a'), 0.0f},
        {"type tags without zero", Packet().String("/a").Raw(",").Fill(1513, 'f'), 0.0f},
        {"string argument without zero", Packet().String("/a").String(",fs").Float(1).Fill(1506, 'x'), 1.0f},
    };
    for (const auto& c : cases) {
        // The full size is essential: in a shorter packet the zeros behind the received bytes
        // would terminate the string. In the last case the float before the open string is already
        // delivered and counted, hence status 1.
        ASSERT_EQ(1518u, c.bytes.size()) << c.name;
        texts[0].SetText("kept");
        EXPECT_EQ(c.status, Run(c.bytes)) << c.name;
        EXPECT_EQ("kept", Text(texts[0])) << c.name;
        EXPECT_EQ(std::vector<std::string>{Argsifter::runsPastAreaText}, Debug()) << c.name;
    }
}

TEST_F(ArgsifterTest, LastNumberMustFitWhollyInsideTheArea) {
    // The first float takes bytes 1512 to 1515; the second would need 1516 to 1519.
    Bytes message =
        Packet().String("/a").String(",sff").String(std::string(1499, 'x')).Float(7).Fill(2, 0x55);
    ASSERT_EQ(1518u, message.size());
    // The -5 proves that the second float is not written at all. Two of its four bytes are inside
    // the area and hold 0x55, so a partial read would not give -5. The count stops at the string
    // and the first float, 2.
    values[1].SetFloat(-5);
    EXPECT_EQ(2.0f, Run(message));
    EXPECT_EQ(std::string(1499, 'x'), Text(texts[0]));
    EXPECT_EQ(7.0f, values[0].GetFloat());
    EXPECT_EQ(-5.0f, values[1].GetFloat());
    EXPECT_EQ((std::vector<std::string>{Argsifter::runsPastAreaText}), Debug());
}

TEST_F(ArgsifterTest, StartMovesNumbersUpToTheLastFourBytesAndNoFurther) {
    Run(Packet().String("/d").String(",f").Float(1));
    // The float's position is 8 + start: 1514 is the last at which four bytes fit.
    values[0].SetFloat(-5);
    EXPECT_EQ(1, sifter->DecodeMessage(1506, 0, 0));
    EXPECT_EQ(0.0f, values[0].GetFloat());
    values[0].SetFloat(-5);
    EXPECT_EQ(0, sifter->DecodeMessage(1507, 0, 0));
    // In 32-bit arithmetic 8 + 0xFFFFFFFF wraps round to 7, a position that looks valid. It has to
    // be refused like 1507, and the -5 shows that neither call wrote a value.
    EXPECT_EQ(0, sifter->DecodeMessage(0xFFFFFFFFu, 0, 0));
    EXPECT_EQ(-5.0f, values[0].GetFloat());
}

// Random packets of every size: under the sanitizers any read outside the area fails the run;
// here the results must stay in the statuses the channel can give.
TEST_F(ArgsifterTest, RandomPacketsGiveOnlyDefinedStatuses) {
    // The fixed seed makes a failing packet come back on the next run. Sizes go from 0 to 1529 and
    // so cross both limits, and each odd round starts with "/" to get past the check of the first
    // byte. The highest count is 126, from the longest tag string of 127 characters less its
    // first.
    std::mt19937 random(12345);
    const char alphabet[] = {'/', ',', 'f', 'i', 's', 'x', 0, 0, 0, 'a'};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(random() % 1530);
        for (auto& b : bytes) b = static_cast<unsigned char>(alphabet[random() % sizeof alphabet]);
        if (!bytes.empty() && round % 2) bytes[0] = '/';
        const float status = Run(bytes);
        const bool defined = status == -1.0f || status == -3.0f || (status >= 0.0f && status <= 126.0f &&
                                                                     status == std::floor(status));
        ASSERT_TRUE(defined) << status;
    }
}

}  // namespace
