// liblo, an independent OSC implementation, reads every message Packetsmith builds to the same
// address, type tags and values, and writes the worked examples to exactly their bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lo/lo.h>

#include "tests/osc/built_messages.h"
#include "tests/osc/worked_examples.h"

using namespace osc_testing;

namespace {

TEST(LibloCrossCheck, ReadsEveryBuiltMessage) {
    for (const MessageCase& c : MessageCases()) {
        std::string tags;
        Bytes bytes = Build(c, tags);
        const std::vector<Expected> expected = ExpectedArguments(c.args);
        // Must be nonzero beforehand; otherwise the check for 0 could pass without liblo having
        // set it.
        int result = -1;
        lo_message message = lo_message_deserialise(bytes.data(), bytes.size(), &result);
        ASSERT_EQ(0, result) << c.name;
        ASSERT_NE(nullptr, message) << c.name;
        std::string expectedTags;
        for (const Expected& e : expected) expectedTags += e.tag;
        EXPECT_EQ(expectedTags, lo_message_get_types(message)) << c.name;
        ASSERT_EQ(static_cast<int>(expected.size()), lo_message_get_argc(message)) << c.name;
        // liblo's argument pointers are only 4-byte aligned: read them byte-wise.
        lo_arg** argv = lo_message_get_argv(message);
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const Expected& e = expected[n];
            std::int32_t i;
            float f;
            // Copying four bytes is within bounds for strings too, as even an empty one is padded
            // to four. The copies of a string argument are not used: the tag decides which of `i`,
            // `f` and `text` is compared.
            std::memcpy(&i, argv[n], 4);
            std::memcpy(&f, argv[n], 4);
            const char* text = reinterpret_cast<const char*>(argv[n]);
            if (e.tag == 'i') {
                EXPECT_EQ(e.i, i) << c.name << " argument " << n;
            }
            if (e.tag == 'f') {
                EXPECT_EQ(e.f, f) << c.name << " argument " << n;
            }
            if (e.tag == 's') {
                EXPECT_EQ(e.s, text) << c.name << " argument " << n;
            }
        }
        // liblo writes the same message back byte for byte under the same address.
        std::size_t size = 0;
        void* again = lo_message_serialise(message, c.address.c_str(), nullptr, &size);
        EXPECT_EQ(osc_testing::ToHex(bytes),
                  osc_testing::ToHex(Bytes(static_cast<unsigned char*>(again), static_cast<unsigned char*>(again) + size)))
            << c.name;
        std::free(again);
        lo_message_free(message);
    }
}

// The same message or bundle as liblo writes it.
Bytes EncodeWithLiblo(const Example& e) {
    // Adds the arguments in order, which also builds liblo's type-tag string. The address is not
    // part of the message object and is supplied when it is serialised or put into a bundle.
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
        // The immediate time tag is a fixed value, so the bundle's bytes do not depend on when the
        // test runs.
        bundle = lo_bundle_new(LO_TT_IMMEDIATE);
        // The bundle refers to the message instead of copying its contents, so the message must
        // stay alive until the bundle has been serialised.
        lo_bundle_add_message(bundle, e.address, message);
        data = lo_bundle_serialise(bundle, nullptr, &size);
    } else {
        data = lo_message_serialise(message, e.address, nullptr, &size);
    }
    // Both branches leave a block allocated by liblo in `data`; it is copied before being freed.
    Bytes bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    std::free(data);
    // Freeing the bundle recursively frees its message as well. Freeing the message separately is
    // therefore for the case without a bundle; doing both would free it twice.
    if (bundle)
        lo_bundle_free_recursive(bundle);
    else
        lo_message_free(message);
    return bytes;
}

TEST(LibloCrossCheck, WritesTheWorkedExamplesByteForByte) {
    for (const Example& e : examples) {
        // The example's hex goes through bytes and back so that its spacing, commas and letter
        // case do not matter: "2f,78" becomes "2F 78".
        EXPECT_EQ(ToHex(FromHex(e.hex)), ToHex(EncodeWithLiblo(e))) << e.name;
    }
}

}  // namespace
