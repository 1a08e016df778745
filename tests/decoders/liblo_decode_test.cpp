// Messages and bundles serialised by liblo, an independent OSC implementation, decode through
// Argsifter and Bundlesieve to the values liblo was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <lo/lo.h>

#include "tests/decoders/pipeline_fixture.h"
#include "tests/decoders/sifter_fixture.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/sink_capture.h"

using osc_testing::ArgsifterTest;
using osc_testing::Bytes;
using osc_testing::PipelineTest;
using testing_support::SinkCapture;

namespace {

// ---- Messages serialised by liblo ----

struct LoMessage {
    // Each LoMessage owns one liblo message from construction to the end of its scope, so a test
    // adds arguments to it and frees nothing itself.
    lo_message message = lo_message_new();
    ~LoMessage() { lo_message_free(message); }
    Bytes Serialise(const char* path) const {
        std::size_t size = 0;
        // With a null buffer liblo allocates the block itself and reports its length in size. The
        // bytes are copied out before the block goes back through free, so the returned Bytes
        // stand alone.
        void* data = lo_message_serialise(message, path, nullptr, &size);
        Bytes bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        std::free(data);
        return bytes;
    }
};

TEST_F(ArgsifterTest, DecodesMessagesSerialisedByLiblo) {
    LoMessage lo;
    lo_message_add_int32(lo.message, -42);
    lo_message_add_float(lo.message, 2.5f);
    lo_message_add_string(lo.message, "hello");
    lo_message_add_int32(lo.message, 2147483647);
    lo_message_add_string(lo.message, "");
    lo_message_add_float(lo.message, -1e-3f);
    // Run gives the argument count, 6, which includes the last float even though no value child is
    // left to take it.
    EXPECT_EQ(6.0f, Run(lo.Serialise("/liblo/path")));
    EXPECT_EQ("/liblo/path", Text(address));
    EXPECT_EQ(",ifsisf", Text(typeTags));
    // Numbers fill the value children in message order and strings are skipped over: -42, 2.5 and
    // 2147483647 land in values 0 to 2, although the last of them is the fourth argument.
    EXPECT_EQ(-42.0f, values[0].GetFloat());
    EXPECT_EQ(2.5f, values[1].GetFloat());
    // A float has 24 significant bits, so 2147483647 rounds to the nearest one it can hold,
    // 2147483648.
    EXPECT_EQ(2147483648.0f, values[2].GetFloat());
    EXPECT_EQ("hello", Text(texts[0]));
    EXPECT_EQ("", Text(texts[1]));
    // Four numbers for three value children.
    EXPECT_EQ((std::vector<std::string>{Argsifter::valueLossText}), Warnings());
    EXPECT_TRUE(Debug().empty());
}

TEST_F(ArgsifterTest, LibloTypesWithoutDataAreUnknownButKeepTheRestInStep) {
    LoMessage lo;
    lo_message_add_int32(lo.message, 3);
    // True and nil put the tags T and N in the tag string but add no argument bytes, so the
    // float's data follows directly after the int's four bytes.
    lo_message_add_true(lo.message);
    lo_message_add_nil(lo.message);
    lo_message_add_float(lo.message, 0.25f);
    // Only the int and the float count. Had the sifter stepped over any data for T or N, the 0.25
    // checked below would be read from the wrong place.
    EXPECT_EQ(2.0f, Run(lo.Serialise("/t")));
    EXPECT_EQ(3.0f, values[0].GetFloat());
    EXPECT_EQ(0.25f, values[1].GetFloat());
    EXPECT_EQ(Argsifter::notUnderstoodAddress, Text(address));
    EXPECT_EQ(2, capture.Count(Argsifter::unknownTagText));
}

struct LoBundle {
    lo_bundle bundle;
    explicit LoBundle(lo_timetag tag) : bundle(lo_bundle_new(tag)) {}
    // The recursive free also releases the messages added to the bundle, which is why the tests
    // create those as plain lo_message and never free them.
    ~LoBundle() { lo_bundle_free_recursive(bundle); }
    Bytes Serialise() const {
        std::size_t size = 0;
        void* data = lo_bundle_serialise(bundle, nullptr, &size);
        Bytes bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        std::free(data);
        return bytes;
    }
};

TEST_F(PipelineTest, EachTreeRunSeesOneElementOfALibloBundle) {
    lo_timetag now;
    lo_timetag_now(&now);
    LoBundle lo(now);
    lo_message first = lo_message_new();
    lo_message_add_float(first, 1.5f);
    lo_message_add_int32(first, -7);
    lo_message second = lo_message_new();
    lo_message_add_string(second, "two");
    lo_message_add_float(second, 2.0f);
    lo_message third = lo_message_new();
    lo_message_add_int32(third, 3);
    lo_bundle_add_message(lo.bundle, "/first", first);
    lo_bundle_add_message(lo.bundle, "/second/path", second);
    lo_bundle_add_message(lo.bundle, "/3", third);

    SinkCapture capture;
    EXPECT_EQ(3.0f, Run(lo.Serialise()));
    // Children keep what an earlier element gave them. The second message has one number, so y
    // stays -7; the third has one int and no string, so y stays -7 and the text stays "two".
    EXPECT_EQ((std::vector<std::string>{"/first 1.5 -7 -", "/second/path 2 -7 two", "/3 3 -7 two"}), runs);
    EXPECT_TRUE(capture.Lines().empty());
    // The time tag was liblo's "now" when the bundle was made: a moment ago by the system clock.
    EXPECT_LE(timeStamp.GetFloat(), 0.0f);
    // The stamp is the tag's time relative to the clock at decoding, hence zero or below here. A
    // minute of slack keeps a slow machine from failing the test.
    EXPECT_GT(timeStamp.GetFloat(), -60.0f);
}

TEST_F(PipelineTest, LibloBundleDueLaterGivesAPositiveTimeStamp) {
    lo_timetag later;
    lo_timetag_now(&later);
    // The sec field holds whole seconds, so this moves the tag exactly 30 seconds ahead. Time
    // passes before decoding, so the stamp comes out a little under 30.
    later.sec += 30;
    LoBundle lo(later);
    lo_message m = lo_message_new();
    lo_message_add_float(m, 1);
    lo_bundle_add_message(lo.bundle, "/later", m);
    EXPECT_EQ(1.0f, Run(lo.Serialise()));
    EXPECT_GT(timeStamp.GetFloat(), 29.0f);
    EXPECT_LE(timeStamp.GetFloat(), 30.0f);

    // The immediate tag is a special value, not a real time. It must give exactly 0 rather than
    // its distance from the present clock.
    LoBundle immediate(LO_TT_IMMEDIATE);
    lo_message n = lo_message_new();
    lo_message_add_float(n, 2);
    lo_bundle_add_message(immediate.bundle, "/now", n);
    EXPECT_EQ(1.0f, Run(immediate.Serialise()));
    EXPECT_EQ(0.0f, timeStamp.GetFloat());
    EXPECT_EQ(2.0f, x.GetFloat());
}

}  // namespace
