// Every message Packetsmith builds is read back by oscpack's own parser with the same address,
// type tags and values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <osc/OscReceivedElements.h>

#include "tests/osc/built_messages.h"

using namespace osc_testing;

namespace {

TEST(OscpackCrossCheck, ReadsEveryBuiltMessage) {
    for (const MessageCase& c : MessageCases()) {
        std::string tags;
        Bytes bytes = Build(c, tags);
        const std::vector<Expected> expected = ExpectedArguments(c.args);
        try {
            // The packet is a view of `bytes`, not a copy. A malformed message makes oscpack throw
            // when it is parsed, which the catch below turns into a failure naming the case.
            osc::ReceivedPacket packet(reinterpret_cast<const char*>(bytes.data()), static_cast<osc::osc_bundle_element_size_t>(bytes.size()));
            ASSERT_TRUE(packet.IsMessage()) << c.name;
            osc::ReceivedMessage message(packet);
            EXPECT_EQ(c.address, message.AddressPattern()) << c.name;
            // One tag per flattened argument, without the comma: V(1, -2, 3.5) contributes "fff".
            std::string expectedTags;
            for (const Expected& e : expected) expectedTags += e.tag;
            // oscpack gives no tag text at all for a message without arguments.
            EXPECT_EQ(expectedTags, message.TypeTags() ? message.TypeTags() : "") << c.name;
            // Beyond 28 arguments the type-tag text is expected to be empty, so it is compared
            // just for shorter lists.
            if (expected.size() <= 28) {
                EXPECT_EQ("," + expectedTags, tags) << c.name;
            }
            // Keeps `n` within `expected` in the loop below; a different count ends the test here.
            ASSERT_EQ(expected.size(), message.ArgumentCount()) << c.name;
            std::size_t n = 0;
            for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it, ++n) {
                const Expected& e = expected[n];
                // Each getter is called for its own tag, since oscpack throws on a getter of
                // another type.
                if (e.tag == 'i') {
                    EXPECT_EQ(e.i, it->AsInt32()) << c.name << " argument " << n;
                }
                if (e.tag == 'f') {
                    EXPECT_EQ(e.f, it->AsFloat()) << c.name << " argument " << n;
                }
                if (e.tag == 's') {
                    EXPECT_EQ(e.s, it->AsString()) << c.name << " argument " << n;
                }
            }
        } catch (const osc::Exception& e) {
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": oscpack refused the message: " << e.what();
        }
    }
}

}  // namespace
