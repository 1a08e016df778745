// The wire format's worked examples, byte for byte, in both directions: the encoder (or, for
// the bundle, liblo) writes exactly these bytes, and the decoders read exactly these values
// out of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <lo/lo.h>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "osc/packetsmith.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"

using osc_testing::Bytes;
using testing_support::MakeChannel;

namespace {

// One argument: an int32 ('i'), a float32 ('f') or a string ('s').
struct Argument {
    char tag;
    float number;
    const char* text;
};

struct Example {
    const char* name;
    const char* hex;
    const char* address;
    std::vector<Argument> arguments;
    bool bundle;  // the message as the only element of a bundle with the immediate time tag
};

const Example examples[] = {
    {"/x int32 5, string ab", "2F 78 00 00  2C 69 73 00  00 00 00 05  61 62 00 00", "/x",
     {{'i', 5, nullptr}, {'s', 0, "ab"}}, false},
    {"/pos floats 1.0 2.0 0.5",
     "2F 70 6F 73 00 00 00 00  2C 66 66 66 00 00 00 00  3F 80 00 00  40 00 00 00  3F 00 00 00", "/pos",
     {{'f', 1.0f, nullptr}, {'f', 2.0f, nullptr}, {'f', 0.5f, nullptr}}, false},
    {"/go without arguments", "2F 67 6F 00  2C 00 00 00", "/go", {}, false},
    {"bundle holding /go",
     "23 62 75 6E 64 6C 65 00  00 00 00 00 00 00 00 01  00 00 00 08  2F 67 6F 00 2C 00 00 00", "/go", {}, true},
};

constexpr std::size_t bundlePrefix = 16 + 4;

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

// The same message or bundle as liblo writes it.
Bytes EncodeWithLiblo(const Example& e) {
    lo_message message = lo_message_new();
    for (const Argument& a : e.arguments) {
        if (a.tag == 'i') lo_message_add_int32(message, static_cast<std::int32_t>(a.number));
        if (a.tag == 'f') lo_message_add_float(message, a.number);
        if (a.tag == 's') lo_message_add_string(message, a.text);
    }
    std::size_t size = 0;
    void* data;
    lo_bundle bundle = nullptr;
    if (e.bundle) {
        bundle = lo_bundle_new(LO_TT_IMMEDIATE);
        lo_bundle_add_message(bundle, e.address, message);
        data = lo_bundle_serialise(bundle, nullptr, &size);
    } else {
        data = lo_message_serialise(message, e.address, nullptr, &size);
    }
    Bytes bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    std::free(data);
    if (bundle)
        lo_bundle_free_recursive(bundle);
    else
        lo_message_free(message);
    return bytes;
}

TEST(WorkedExamples, AreWrittenByteForByte) {
    for (const Example& e : examples) {
        const Bytes expected = osc_testing::FromHex(e.hex);
        const Bytes message = e.bundle ? Bytes(expected.begin() + bundlePrefix, expected.end()) : expected;
        EXPECT_EQ(osc_testing::ToHex(message), osc_testing::ToHex(Encode(e))) << e.name;
        EXPECT_EQ(osc_testing::ToHex(expected), osc_testing::ToHex(EncodeWithLiblo(e))) << e.name;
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
