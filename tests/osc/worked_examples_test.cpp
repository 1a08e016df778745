// The wire format's worked examples, byte for byte, in both directions: Packetsmith writes
// exactly these bytes, and the decoders read exactly these values out of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "osc/packetsmith.h"
#include "tests/osc/osc_test_support.h"
#include "tests/osc/worked_examples.h"
#include "tests/support/channels.h"
#include "tests/support/decoding_graph.h"
#include "tests/support/sink_capture.h"

using osc_testing::Argument;
using osc_testing::bundlePrefix;
using osc_testing::Bytes;
using osc_testing::Example;
using osc_testing::examples;
using testing_support::MakeChannel;

namespace {

// The message as Packetsmith builds it from Value and Text children.
Bytes Encode(const Example& e) {
    auto smith = MakeChannel<Packetsmith>();
    host::BufferChannel buffer;
    host::TextChannel address(e.address);
    std::vector<std::unique_ptr<A3d_Channel>> children;
    host::LinkChild(*smith, Packetsmith::bufferSlot, &buffer);
    host::LinkChild(*smith, Packetsmith::addressSlot, &address);
    for (const Argument& a : e.arguments) {
        if (a.tag == 's') {
            children.push_back(std::make_unique<host::TextChannel>(a.text));
        } else {
            children.push_back(std::make_unique<host::ValueChannel>(a.number));
            children.back()->SetChannelName(a.tag == 'i' ? "int" : "float");
        }
        host::LinkChild(*smith, Packetsmith::argumentSlot, children.back().get());
    }
    smith->GetFloat();
    return osc_testing::Contents(buffer);
}

TEST(WorkedExamples, AreWrittenByteForByte) {
    for (const Example& e : examples) {
        const Bytes expected = osc_testing::FromHex(e.hex);
        const Bytes message = e.bundle ? Bytes(expected.begin() + bundlePrefix, expected.end()) : expected;
        EXPECT_EQ(osc_testing::ToHex(message), osc_testing::ToHex(Encode(e))) << e.name;
    }
}

TEST(WorkedExamples, AreReadBackToTheirValues) {
    for (const Example& e : examples) {
        const Bytes bytes = osc_testing::FromHex(e.hex);
        // A message goes to the Argsifter straight, a bundle through the Bundlesieve.
        testing_support::DecodingGraph graph{2, 3};
        const host::TextChannel& address = graph.address;
        const host::TextChannel* texts = graph.texts;
        host::ValueChannel* values = graph.values;

        if (e.bundle) {
            // The element has no arguments: its decoder result 0 ends the walk.
            EXPECT_EQ(0.0f, graph.Run(bytes.data(), bytes.size())) << e.name;
            EXPECT_EQ(Bytes(bytes.begin() + bundlePrefix, bytes.end()), osc_testing::Contents(graph.message)) << e.name;
        } else {
            osc_testing::SetContents(graph.message, bytes);
            EXPECT_EQ(static_cast<float>(e.arguments.size()), graph.sifter->GetFloat()) << e.name;
        }
        EXPECT_STREQ(e.address, address.GetText()) << e.name;
        std::size_t value = 0, text = 0;
        for (const Argument& a : e.arguments) {
            if (a.tag == 's')
                EXPECT_STREQ(a.text, texts[text++].GetText()) << e.name;
            else
                EXPECT_EQ(a.number, values[value++].GetFloat()) << e.name;
        }
    }
}

}  // namespace
