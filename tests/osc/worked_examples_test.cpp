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
    A3d_BufferChannel buffer;
    A3d_TextChannel address(e.address);
    std::vector<std::unique_ptr<A3d_Channel>> children;
    smith->LinkChild(0, &buffer);
    smith->LinkChild(1, &address);
    for (const Argument& a : e.arguments) {
        if (a.tag == 's') {
            children.push_back(std::make_unique<A3d_TextChannel>(a.text));
        } else {
            children.push_back(std::make_unique<A3d_ValueChannel>(a.number));
            children.back()->SetChannelName(a.tag == 'i' ? "int" : "float");
        }
        smith->LinkChild(2, children.back().get());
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
        auto sifter = MakeChannel<Argsifter>();
        A3d_BufferChannel message;
        A3d_TextChannel address;
        A3d_TextChannel texts[2];
        A3d_ValueChannel values[3];
        sifter->LinkChild(0, &message);
        sifter->LinkChild(1, &address);
        for (auto& t : texts) sifter->LinkChild(2, &t);
        for (auto& v : values) sifter->LinkChild(3, &v);

        if (e.bundle) {
            auto sieve = MakeChannel<Bundlesieve>();
            A3d_BufferChannel packet;
            osc_testing::SetContents(packet, bytes);
            sieve->LinkChild(0, &packet);
            sieve->LinkChild(2, &message);
            sieve->LinkChild(3, sifter.get());
            // The element has no arguments: its decoder result 0 ends the walk.
            EXPECT_EQ(0.0f, sieve->GetFloat()) << e.name;
            EXPECT_EQ(Bytes(bytes.begin() + bundlePrefix, bytes.end()), osc_testing::Contents(message)) << e.name;
        } else {
            osc_testing::SetContents(message, bytes);
            EXPECT_EQ(static_cast<float>(e.arguments.size()), sifter->GetFloat()) << e.name;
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
