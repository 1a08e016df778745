// Bundlesieve: the walk over a bundle's elements, the single-message case, what stops a walk,
// malformed bundles, the time stamp child, and the real pipeline with an Argsifter.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "tests/decoders/pipeline_fixture.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/sink_capture.h"

using osc_testing::Bytes;
using osc_testing::CallRecorder;
using osc_testing::Packet;
using osc_testing::ScriptedValue;
using osc_testing::PipelineTest;
using testing_support::MakeChannel;
using testing_support::SinkCapture;

namespace {

// With an address of up to three characters the message is 12 bytes long: four each for address,
// tags and float. The size sums in the cases below rely on that.
Bytes Message(const std::string& address, float value) { return Packet().String(address).String(",f").Float(value); }

// A Bundlesieve whose decoder answers from a script and records the message Buffer at each
// evaluation, and whose processing tree records the evaluation it ran after.
class BundlesieveTest : public ::testing::Test {
protected:
    // All five slots are linked, and a test that needs another arrangement clears a slot before
    // linking its own channel there. The decoder and tree lambdas record through this fixture, so
    // their logs are filled while the sieve is being evaluated.
    BundlesieveTest() {
        host::LinkChild(*sieve, Bundlesieve::packetSlot, &input);
        host::LinkChild(*sieve, Bundlesieve::timeStampSlot, &timeStamp);
        host::LinkChild(*sieve, Bundlesieve::messageSlot, &message);
        host::LinkChild(*sieve, Bundlesieve::decoderSlot, &decoder);
        host::LinkChild(*sieve, Bundlesieve::treeSlot, &tree);
    }

    // Clears the sink and both logs so that they describe this evaluation alone. The answers, the
    // message Buffer and the time stamp carry over from the run before; a test that depends on
    // them has to set them first.
    float Run(const Bytes& bytes) {
        osc_testing::SetContents(input, bytes);
        capture.Clear();
        seen.clear();
        treeRuns.clear();
        return sieve->GetFloat();
    }
    // The qualified call goes past Bundlesieve's own GetFloat and reads the value kept in the base
    // class. A plain GetFloat would walk the packet again and add to the logs.
    float Stored() { return sieve->Aco_FloatChannel::GetFloat(); }
    std::vector<std::string> Debug() const { return capture.Texts(SinkLevel::Debug); }

    // The decoder's answers, one per evaluation; 1 once they run out.
    std::vector<float> answers;
    // The message Buffer as the decoder saw it, once per evaluation.
    std::vector<Bytes> seen;
    // For each tree run, how many decoder evaluations had happened.
    std::vector<std::size_t> treeRuns;

    std::unique_ptr<Bundlesieve> sieve = MakeChannel<Bundlesieve>();
    host::BufferChannel input;
    host::ValueChannel timeStamp;
    host::BufferChannel message;
    // The Buffer is recorded before the answer is chosen, so seen.size() - 1 is the index of the
    // current evaluation: the first one takes answers[0]. It reads the fixture's message channel
    // directly, whether or not that is linked.
    ScriptedValue decoder{[this] {
        seen.push_back(osc_testing::Contents(message));
        return seen.size() <= answers.size() ? answers[seen.size() - 1] : 1.0f;
    }};
    // Noting the number of decodings shows the interleaving: one run after each of three elements
    // gives 1, 2, 3, while a tree run only at the end would give a single 3.
    CallRecorder tree{[this] { treeRuns.push_back(seen.size()); }};
    SinkCapture capture;
};

// The result counts the elements handled, and the recorded Buffers show each element without its
// size field. The third has no arguments, but the scripted decoder answers 1 for it, so the walk
// goes on.
TEST_F(BundlesieveTest, EachElementIsHandedOnDecodedAndProcessedInOrder) {
    const Bytes a = Message("/a", 1), b = Message("/bb", 2), c = Packet().String("/c").String(",");
    EXPECT_EQ(3.0f, Run(Packet().BundleHeader().Element(a).Element(b).Element(c)));
    EXPECT_EQ(3.0f, Stored());
    EXPECT_EQ((std::vector<Bytes>{a, b, c}), seen);
    EXPECT_EQ((std::vector<std::size_t>{1, 2, 3}), treeRuns);
    EXPECT_TRUE(Debug().empty());
}

// A packet that ends right behind its 16-byte header is a complete bundle. The 0 comes without a
// line, unlike the 0 of an aborted walk.
TEST_F(BundlesieveTest, BundleWithoutElementsGivesZero) {
    EXPECT_EQ(0.0f, Run(Packet().BundleHeader()));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(treeRuns.empty());
    EXPECT_TRUE(Debug().empty());
}

// The remaining seven bytes of the identifier are passed over unread. The literal's own zero is
// the eighth byte, so the time tag and the first element stay at their usual places.
TEST_F(BundlesieveTest, OnlyTheFirstByteMakesABundle) {
    Bytes packet = Packet().Raw(std::string("#xyzabc", 8)).Big64(1).Element(Message("/a", 1));
    EXPECT_EQ(1.0f, Run(packet));
    EXPECT_EQ(1u, seen.size());
}

// A decoder result that truncates to 0 or below stops the walk after that element's decoding,
// before its tree run.
TEST_F(BundlesieveTest, DecoderResultAtOrBelowZeroAbortsTheWalk) {
    struct Case {
        const char* name;
        std::vector<float> answers;
        float status;
        std::size_t decoded;
        std::vector<std::size_t> treeRuns;
        std::string line;
    } cases[] = {
        {"0.9 on the first", {0.9f}, 0.0f, 1, {}, "Bundlesieve: abort initiated bySifter 0"},
        {"0 on the second", {1, 0}, 0.0f, 2, {1}, "Bundlesieve: abort initiated bySifter 0"},
        {"-3 on the third", {2, 5, -3}, -3.0f, 3, {1, 2}, "Bundlesieve: abort initiated bySifter -3"},
        {"-0.5 truncates to 0", {-0.5f}, 0.0f, 1, {}, "Bundlesieve: abort initiated bySifter 0"},
        {"1.5 goes on", {1.5f, 1.5f, 1.5f}, 3.0f, 3, {1, 2, 3}, ""},
    };
    // Three elements leave room to stop at each place. With answers 1 and 0 the second element is
    // decoded but not processed, and the status is that 0, not the one element finished before.
    // With 1.5 throughout the status is 3, the number of elements and not a sum of answers.
    const Bytes bundle = Packet().BundleHeader().Element(Message("/a", 1)).Element(Message("/b", 2)).Element(Message("/c", 3));
    for (const auto& c : cases) {
        answers = c.answers;
        EXPECT_EQ(c.status, Run(bundle)) << c.name;
        EXPECT_EQ(c.status, Stored()) << c.name;
        EXPECT_EQ(c.decoded, seen.size()) << c.name;
        EXPECT_EQ(c.treeRuns, treeRuns) << c.name;
        EXPECT_EQ(c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line}, Debug()) << c.name;
    }
}

TEST_F(BundlesieveTest, MissingDecoderAbortsAfterTheFirstElementIsWritten) {
    host::ClearSlot(*sieve, Bundlesieve::decoderSlot);
    const Bytes first = Message("/first", 1);
    // The message Buffer is written before the decoder is asked for, so it holds the first element
    // although nothing could decode it. The -111 is the status of the missing decoder and, being
    // below zero, stops the walk like any such answer.
    EXPECT_EQ(-111.0f, Run(Packet().BundleHeader().Element(first).Element(Message("/second", 2))));
    EXPECT_EQ(-111.0f, Stored());
    EXPECT_EQ(first, osc_testing::Contents(message));
    EXPECT_TRUE(treeRuns.empty());
    EXPECT_EQ((std::vector<std::string>{"Bundlesieve: abort initiated bySifter -111"}), Debug());

    const Bytes single = Message("/single", 3);
    EXPECT_EQ(-111.0f, Run(single));
    EXPECT_EQ(single, osc_testing::Contents(message));
    // The path for a single message has its own wording, with "value=", so a line tells which of
    // the two paths was aborted.
    EXPECT_EQ((std::vector<std::string>{"Bundlesieve: abort initiated by Sifter, value= -111"}), Debug());
}

TEST_F(BundlesieveTest, SingleMessageIsHandedOnWholeWithoutATreeRun) {
    const Bytes single = Message("/one", 4);
    // The decoder's 4 only says that decoding succeeded. The status is 1 for the one message
    // handed on, and the tree is left alone on this path.
    answers = {4};
    EXPECT_EQ(1.0f, Run(single));
    EXPECT_EQ(std::vector<Bytes>{single}, seen);
    EXPECT_TRUE(treeRuns.empty());
    EXPECT_TRUE(Debug().empty());

    // An answer of 0 becomes the status here as in a bundle, and is reported.
    answers = {0};
    EXPECT_EQ(0.0f, Run(single));
    EXPECT_EQ(0.0f, Stored());
    EXPECT_EQ((std::vector<std::string>{"Bundlesieve: abort initiated by Sifter, value= 0"}), Debug());
}

TEST_F(BundlesieveTest, WithoutMessageBufferTheDecoderIsStillEvaluated) {
    // Only the counts are compared, since the decoder still records the fixture's Buffer, which is
    // no longer linked and gets no element.
    host::ClearSlot(*sieve, Bundlesieve::messageSlot);
    EXPECT_EQ(2.0f, Run(Packet().BundleHeader().Element(Message("/a", 1)).Element(Message("/b", 2))));
    EXPECT_EQ(2u, seen.size());
    EXPECT_EQ((std::vector<std::size_t>{1, 2}), treeRuns);
}

// A missing tree is no reason to stop, in contrast to a missing decoder: both elements are decoded
// and counted.
TEST_F(BundlesieveTest, WithoutTreeTheWalkGoesOn) {
    host::ClearSlot(*sieve, Bundlesieve::treeSlot);
    EXPECT_EQ(2.0f, Run(Packet().BundleHeader().Element(Message("/a", 1)).Element(Message("/b", 2))));
}

// The decoder and tree may rewrite the input Buffer; the walk goes on over its own copy.
TEST_F(BundlesieveTest, InputBufferUsedAsMessageBufferStillYieldsEveryElement) {
    // One channel now serves both slots, so handing on the first element overwrites the packet it
    // came from. A walk that read the second size field from the Buffer would find it gone.
    host::ClearSlot(*sieve, Bundlesieve::messageSlot);
    host::LinkChild(*sieve, Bundlesieve::messageSlot, &input);
    const Bytes a = Message("/a", 1), b = Message("/bbbbbbbb", 2);
    std::vector<Bytes> handed;
    // The fixture's decoder records the message channel, which is out of use here, so this one
    // records the input Buffer. The contents have to be taken during the evaluation, as the next
    // element replaces them.
    ScriptedValue reader{[&] {
        handed.push_back(osc_testing::Contents(input));
        return 1.0f;
    }};
    host::ClearSlot(*sieve, Bundlesieve::decoderSlot);
    host::LinkChild(*sieve, Bundlesieve::decoderSlot, &reader);
    EXPECT_EQ(2.0f, Run(Packet().BundleHeader().Element(a).Element(b)));
    EXPECT_EQ((std::vector<Bytes>{a, b}), handed);
}

// Sizes, missing input and first bytes: every refusal is stored, and writes no child.
TEST_F(BundlesieveTest, RefusalsAreStoredAndWriteNoChild) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string line;
    } cases[] = {
        {"5 bytes", Packet().Raw("#bund"), Bundlesieve::bufferUnderflowText},
        {"empty", Bytes{}, Bundlesieve::bufferUnderflowText},
        {"1519 bytes", Packet().BundleHeader().Element(Message("/a", 1)).Fill(1519 - 16 - 16, 0),
         std::string(Bundlesieve::bufferTooLargeText) + "1518"},
        {"neither # nor /", Message("a", 1), Bundlesieve::badStartText},
    };
    // Known contents are put back for each case so that a write by any one of them shows. The
    // 1519-byte packet starts with a good header and a 12-byte element, and the untouched time
    // stamp shows that the size is judged before either is used.
    for (const auto& c : cases) {
        message.SetData("keep", 4);
        timeStamp.SetFloat(42);
        EXPECT_EQ(-1.0f, Run(c.bytes)) << c.name;
        EXPECT_EQ(-1.0f, Stored()) << c.name;
        EXPECT_EQ(std::vector<std::string>{c.line}, Debug()) << c.name;
        EXPECT_TRUE(seen.empty()) << c.name;
        EXPECT_EQ(osc_testing::FromHex("6B 65 65 70"), osc_testing::Contents(message)) << c.name;
        EXPECT_EQ(42.0f, timeStamp.GetFloat()) << c.name;
    }
    host::ClearSlot(*sieve, Bundlesieve::packetSlot);
    // With no packet Buffer linked, the sieve is evaluated directly instead of through Run, which
    // would only fill a channel no longer connected.
    EXPECT_EQ(-1.0f, sieve->GetFloat());
    EXPECT_EQ(-1.0f, Stored());
}

TEST_F(BundlesieveTest, SixAnd1518BytesAreAccepted) {
    EXPECT_EQ(1.0f, Run(Packet().Raw(std::string("/\0\0\0,\0", 6))));
    EXPECT_EQ(1u, seen.size());

    // Two elements of 747 bytes each fill the packet to 1518 bytes.
    const Bytes element = Packet().String("/e").String(",s").String(std::string(735, 'z')).Fill(3, 0);
    ASSERT_EQ(747u, element.size());
    // Each element adds its four-byte size field: 16 + 2 * (4 + 747) = 1518. The odd length of 747
    // also means that the second size field is not on a multiple of four.
    Bytes packet = Packet().BundleHeader().Element(element).Element(element);
    ASSERT_EQ(1518u, packet.size());
    EXPECT_EQ(2.0f, Run(packet));
    EXPECT_EQ((std::vector<Bytes>{element, element}), seen);
}

TEST_F(BundlesieveTest, ElementOf800BytesIsHandedOn) {
    // The parts are 4 for the address, 4 for the tags and 792 for the string with its zero. This
    // is the largest element accepted; the 801-byte case below is one byte over.
    const Bytes element = Packet().String("/e").String(",s").String(std::string(791, 'z'));
    ASSERT_EQ(800u, element.size());
    EXPECT_EQ(1.0f, Run(Packet().BundleHeader().Element(element)));
    EXPECT_EQ(std::vector<Bytes>{element}, seen);
}

// Malformed bundles end the walk with -1 and one line, without handing the bad element on;
// the elements before it have had their runs.
TEST_F(BundlesieveTest, MalformedBundlesEndTheWalkWithOneLine) {
    const Bytes good = Message("/ok", 1);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string line;
        std::size_t decoded;
    } cases[] = {
        {"header cut off", Packet().Raw(std::string("#bundle\0\0\0\0\0", 12)),
         std::string(Bundlesieve::headerCutText) + "12", 0},
        {"size field cut off", Packet().BundleHeader().Element(good).Raw(std::string("\0\0", 2)),
         std::string(Bundlesieve::sizeFieldCutText) + "2", 1},
        {"size -4", Packet().BundleHeader().Element(good).Int32(-4).Raw(good), std::string(Bundlesieve::negativeSizeText) + "-4",
         1},
        {"size 0x7FFFFFFF", Packet().BundleHeader().Int32(0x7FFFFFFF).Raw(good),
         std::string(Bundlesieve::overrunText) + "2147483647", 0},
        {"size most negative", Packet().BundleHeader().Int32(INT32_MIN).Raw(good),
         std::string(Bundlesieve::negativeSizeText) + "-2147483648", 0},
        {"size past the end", Packet().BundleHeader().Element(good).Int32(16).Raw(good),
         std::string(Bundlesieve::overrunText) + "16", 1},
        {"size 801", Packet().BundleHeader().Element(Packet().String("/e").String(",s").String(std::string(791, 'z')).Fill(1, 0)),
         std::string(Bundlesieve::elementTooLargeText) + "801", 0},
    };
    // Each line ends with the number that was at fault: the bytes present for a cut header or size
    // field, otherwise the size as claimed. In the case "size past the end" 16 is claimed where 12
    // bytes are left. The 801 bytes are all there, so only the limit for one element refuses them.
    for (const auto& c : cases) {
        message.SetData("keep", 4);
        EXPECT_EQ(-1.0f, Run(c.bytes)) << c.name;
        EXPECT_EQ(-1.0f, Stored()) << c.name;
        EXPECT_EQ(std::vector<std::string>{c.line}, Debug()) << c.name;
        EXPECT_EQ(c.decoded, seen.size()) << c.name;
        // Equal counts show that each element decoded before the fault also had its tree run. The
        // status is -1 even so, and does not tell how many elements were handled.
        EXPECT_EQ(c.decoded, treeRuns.size()) << c.name;
        // The Buffer shows the last element handed on, or the "keep" put there beforehand if the
        // first was already bad. The bytes of a bad element never reach it.
        EXPECT_EQ(c.decoded ? good : osc_testing::FromHex("6B 65 65 70"), osc_testing::Contents(message)) << c.name;
    }
}

// A zero size is no fault of the walk: the empty element goes to the decoder, which refuses it.
TEST_F(BundlesieveTest, ElementOfSizeZeroGoesToTheDecoder) {
    answers = {1, 1};
    // An empty element moves the walk on by its size field alone, four bytes, so the two zeros are
    // followed directly by the real message. The script has two answers; the third evaluation gets
    // the default 1.
    EXPECT_EQ(3.0f, Run(Packet().BundleHeader().Int32(0).Int32(0).Element(Message("/a", 1))));
    EXPECT_EQ((std::vector<Bytes>{Bytes{}, Bytes{}, Message("/a", 1)}), seen);
}

TEST_F(BundlesieveTest, ElementSizesAreNotRoundedUp) {
    // A 9-byte element: the next size field follows right after its ninth byte.
    const Bytes odd = Packet().String("/go").String(",").Fill(1, 0);
    // The first element takes bytes 20 to 28, so the next size field is at 29. Rounding the 9 up
    // to 12 would look for it at 32, inside the second element's size and address.
    EXPECT_EQ(2.0f, Run(Packet().BundleHeader().Element(odd).Element(Message("/b", 2))));
    EXPECT_EQ((std::vector<Bytes>{odd, Message("/b", 2)}), seen);
}

// ---- Time stamp child ----

constexpr std::uint64_t fixedNow = (std::uint64_t{3900000000u} << 32) | 0x80000000u;  // .5 s

class BundlesieveTimeTest : public BundlesieveTest {
protected:
    // Lives as long as the test and keeps now at fixedNow, so the expected distances are exact
    // figures instead of ranges.
    testing_support::FixedClock clock{fixedNow};
};

TEST_F(BundlesieveTimeTest, TimeStampIsTheTagsDistanceFromNow) {
    struct Case {
        const char* name;
        std::uint64_t tag;
        float seconds;
    } cases[] = {
        {"immediate", 1, 0.0f},
        {"1.5 s ahead", fixedNow + (std::uint64_t{3} << 31), 1.5f},
        {"2.25 s ago", fixedNow - (std::uint64_t{9} << 30), -2.25f},
        {"now", fixedNow, 0.0f},
        {"one day ahead", fixedNow + (std::uint64_t{86400} << 32), 86400.0f},
        // More than 2^31 seconds (some 68 years) away, where the difference of whole tags wraps.
        {"all zero: 1900, long overdue", 0, -3900000000.5f},
        {"1901", std::uint64_t{31536000} << 32, -3868464000.5f},
        {"the last second before 2036", std::uint64_t{0xFFFFFFFFu} << 32, 394967295.5f},
    };
    // A tag holds whole seconds in its upper 32 bits and the fraction below, so 3 << 31 is 1.5 s
    // and 9 << 30 is 2.25 s. The tag 1 means immediately and gives 0, not a distance from 1900.
    // For the far tags neighbouring floats lie 32 or 256 apart, so the half second is lost in
    // rounding on both sides.
    for (const auto& c : cases) {
        // The 42 exposes a missing write even where 0 is expected. A bundle without elements is
        // enough, since the stamp is written from the header alone.
        timeStamp.SetFloat(42);
        EXPECT_EQ(0.0f, Run(Packet().BundleHeader(c.tag))) << c.name;
        EXPECT_EQ(c.seconds, timeStamp.GetFloat()) << c.name;
    }
}

TEST_F(BundlesieveTimeTest, TimeStampIsWrittenOnceBeforeTheFirstElement) {
    std::vector<float> stampAtDecoding;
    int stampWrites = 0;
    // Counts the writes and then passes them on, so the decoder below still reads the real value.
    // Comparing values alone could not tell one write from two equal ones.
    struct CountingValue : host::ValueChannel {
        int* writes;
        explicit CountingValue(int* w) : writes(w) {}
        void SetFloat(float v) noexcept override {
            ++*writes;
            host::ValueChannel::SetFloat(v);
        }
    } counted{&stampWrites};
    host::ClearSlot(*sieve, Bundlesieve::timeStampSlot);
    host::LinkChild(*sieve, Bundlesieve::timeStampSlot, &counted);
    ScriptedValue reader{[&] {
        stampAtDecoding.push_back(counted.GetFloat());
        return 1.0f;
    }};
    host::ClearSlot(*sieve, Bundlesieve::decoderSlot);
    host::LinkChild(*sieve, Bundlesieve::decoderSlot, &reader);
    // The tag lies one second after fixedNow. Both decodings have to see 1.0: the first proves
    // that the stamp precedes the first element, the second that it stays for the whole walk.
    EXPECT_EQ(2.0f, Run(Packet().BundleHeader(fixedNow + (std::uint64_t{1} << 32)).Element(Message("/a", 1)).Element(Message("/b", 2))));
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f}), stampAtDecoding);
    EXPECT_EQ(1, stampWrites);
}

TEST_F(BundlesieveTimeTest, SingleMessagesAndCutHeadersLeaveTheTimeStamp) {
    timeStamp.SetFloat(42);
    Run(Message("/a", 1));
    EXPECT_EQ(42.0f, timeStamp.GetFloat());
    // Ten bytes pass the check for the smallest packet but do not hold the 16-byte header. The
    // time tag is incomplete, so it is not used.
    Run(Packet().Raw(std::string("#bundle\0\0\0", 10)));
    EXPECT_EQ(42.0f, timeStamp.GetFloat());
}

// ---- The real pipeline: Bundlesieve, Argsifter, and a tree that sees one element at a time ----

TEST_F(PipelineTest, EachTreeRunSeesOneElement) {
    const Bytes bundle = Packet()
                             .BundleHeader()
                             .Element(Packet().String("/first").String(",fi").Float(1.5f).Int32(-7))
                             .Element(Packet().String("/second/path").String(",sf").String("two").Float(2))
                             .Element(Packet().String("/3").String(",i").Int32(3));
    SinkCapture capture;
    EXPECT_EQ(3.0f, Run(bundle));
    // Each entry is the address, both numbers and the text at one tree run, with "-" for an empty
    // text. The second element sets only the first number and the text, so -7 is still the first
    // element's; the third keeps both -7 and "two". A tree has to expect such leftovers.
    EXPECT_EQ((std::vector<std::string>{"/first 1.5 -7 -", "/second/path 2 -7 two", "/3 3 -7 two"}), runs);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(PipelineTest, NestedBundleAndMessageWithoutArgumentsStopTheWalk) {
    const Bytes inner = Packet().BundleHeader().Element(Packet().String("/inner").String(",f").Float(9));
    SinkCapture capture;
    // The inner bundle is handed on like any other element and not unpacked. The Argsifter answers
    // -3 for it, which ends the walk and becomes its status, after "/a" has had its tree run.
    EXPECT_EQ(-3.0f, Run(Packet().BundleHeader().Element(Message("/a", 1)).Element(inner)));
    EXPECT_EQ(std::vector<std::string>{"/a 1 0 -"}, runs);
    EXPECT_TRUE(capture.Contains(Argsifter::bundleText));
    EXPECT_TRUE(capture.Contains("Bundlesieve: abort initiated bySifter -3"));

    runs.clear();
    // The Argsifter answers 0 for a message without arguments, and 0 stops a walk. Such a message
    // is decoded, but its tree run is left out and elements behind it would not be reached.
    EXPECT_EQ(0.0f, Run(Packet().BundleHeader().Element(Packet().String("/go").String(","))));
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(capture.Contains("Bundlesieve: abort initiated bySifter 0"));
}

// A real Argsifter refuses the empty element as too short, which aborts the walk.
TEST_F(PipelineTest, ElementOfSizeZeroIsRefusedByTheArgsifter) {
    SinkCapture capture;
    // The scripted decoder above accepted an empty element; the real one answers -1, so the good
    // message behind it is never decoded.
    EXPECT_EQ(-1.0f, Run(Packet().BundleHeader().Int32(0).Element(Packet().String("/a").String(",f").Float(1))));
    EXPECT_TRUE(capture.Contains(Argsifter::bufferUnderflowText));
    EXPECT_TRUE(capture.Contains("Bundlesieve: abort initiated bySifter -1"));
    EXPECT_TRUE(runs.empty());
}

TEST_F(PipelineTest, SingleMessageThroughTheDecoder) {
    // Two arguments are delivered, but the status is 1: the Argsifter's count of 2 only has to be
    // above zero, and the sieve reports messages.
    EXPECT_EQ(1.0f, Run(Packet().String("/s").String(",ff").Float(4).Float(5)));
    EXPECT_EQ(4.0f, x.GetFloat());
    EXPECT_EQ(5.0f, y.GetFloat());
    EXPECT_TRUE(runs.empty());
}

// Swap4 reverses the four bytes in place. Padd4 rounds up to a multiple of four and leaves 0 and 4
// as they are, the same rules the Argsifter's helpers of these names follow.
TEST(BundlesieveHelpers, Swap4AndPadd4) {
    auto sieve = MakeChannel<Bundlesieve>();
    char bytes[4] = {'a', 'b', 'c', 'd'};
    sieve->Swap4(bytes);
    EXPECT_EQ("dcba", std::string(bytes, 4));
    EXPECT_EQ(0, sieve->Padd4(0));
    EXPECT_EQ(4, sieve->Padd4(1));
    EXPECT_EQ(4, sieve->Padd4(4));
    EXPECT_EQ(8, sieve->Padd4(5));
}

}  // namespace
