// Every message Packetsmith builds is read back by two independent OSC implementations,
// oscpack's parser and liblo's, with the same address, type tags and values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lo/lo.h>
#include <osc/OscReceivedElements.h>

#include "osc/packetsmith.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"

using osc_testing::Bytes;
using testing_support::MakeChannel;

namespace {

// One argument child: 'i' a Value named "i...", 'f' another Value, 'v' a Value Vector,
// 's' a Text, 'n' a Text without text.
struct Arg {
    char kind;
    float x = 0, y = 0, z = 0;
    std::string text;
};
// Components that a kind does not use stay 0 and its text stays empty, so the one-letter helpers
// below pass just what they need.
Arg MakeArg(char kind, float x = 0, float y = 0, float z = 0, std::string text = "") {
    Arg a;
    a.kind = kind;
    a.x = x;
    a.y = y;
    a.z = z;
    a.text = std::move(text);
    return a;
}
Arg I(float v) { return MakeArg('i', v); }
Arg F(float v) { return MakeArg('f', v); }
Arg V(float x, float y, float z) { return MakeArg('v', x, y, z); }
Arg S(std::string t) { return MakeArg('s', 0, 0, 0, std::move(t)); }
Arg N() { return MakeArg('n'); }

// What a reader should find: one tag and value per OSC argument.
struct Expected {
    char tag;
    std::int32_t i = 0;
    float f = 0;
    std::string s;
};

// `name` is added to the assertion messages, since one test loops over the whole table.
struct Case {
    const char* name;
    std::string address;
    std::vector<Arg> args;
};

Expected MakeExpected(char tag, std::int32_t i, float f, std::string s = "") {
    Expected e;
    e.tag = tag;
    e.i = i;
    e.f = f;
    e.s = std::move(s);
    return e;
}

// Flattens the arguments in order, because OSC has no vector here: each component is an argument
// of its own. Readers are compared with this list by index, so its order must match the link order
// in Build.
std::vector<Expected> ExpectedArguments(const std::vector<Arg>& args) {
    std::vector<Expected> out;
    for (const Arg& a : args) {
        switch (a.kind) {
        // Truncates toward zero: 12 stays 12 and -0.9 becomes 0. Values outside int32 would make
        // this cast undefined, so they do not belong in the table.
        case 'i': out.push_back(MakeExpected('i', static_cast<std::int32_t>(a.x), 0)); break;
        case 'f': out.push_back(MakeExpected('f', 0, a.x)); break;
        case 'v':
            // V(1, -2, 3.5) becomes three 'f' entries: 1, -2 and 3.5.
            for (float c : {a.x, a.y, a.z}) out.push_back(MakeExpected('f', 0, c));
            break;
        case 's': out.push_back(MakeExpected('s', 0, 0, a.text)); break;
        // A Text without text is expected as a real string argument of length zero, not as a gap
        // in the list.
        case 'n': out.push_back(MakeExpected('s', 0, 0)); break;
        }
    }
    return out;
}

// Builds the message of `c` with a Packetsmith and returns its bytes.
Bytes Build(const Case& c, std::string& typeTagsOut) {
    auto smith = MakeChannel<Packetsmith>();
    A3d_BufferChannel buffer;
    A3d_TextChannel address(c.address.c_str());
    A3d_TextChannel typeTags;
    std::vector<std::unique_ptr<A3d_Channel>> children;
    // The slots are given by number in this function: 0 takes the buffer, 1 the address, 3 the
    // type-tag output and 2, further down, the arguments.
    smith->LinkChild(0, &buffer);
    smith->LinkChild(1, &address);
    smith->LinkChild(3, &typeTags);
    for (const Arg& a : c.args) {
        std::unique_ptr<A3d_Channel> child;
        if (a.kind == 'i' || a.kind == 'f') {
            child = std::make_unique<A3d_ValueChannel>(a.x);
            // Just the initial letter matters to Packetsmith; "int" selects int32 and "float"
            // selects float32.
            child->SetChannelName(a.kind == 'i' ? "int" : "float");
        } else if (a.kind == 'v') {
            auto v = std::make_unique<A3d_VectorChannel>();
            v->SetVector({a.x, a.y, a.z});
            child = std::move(v);
        } else {
            child = std::make_unique<A3d_TextChannel>(a.kind == 's' ? a.text.c_str() : nullptr);
        }
        // Repeated links to slot 2 add up, and their order is the order of the arguments in the
        // message. Moving the pointer into `children` afterwards leaves the channel at the same
        // address, so the link stays valid.
        smith->LinkChild(2, child.get());
        children.push_back(std::move(child));
    }
    // This call builds the message and fills both outputs; reading them earlier would give their
    // initial state.
    const float status = smith->GetFloat();
    Bytes bytes = osc_testing::Contents(buffer);
    EXPECT_EQ(static_cast<float>(bytes.size()), status);
    // Turns a null text into "", because a std::string cannot be assigned from a null pointer.
    typeTagsOut = typeTags.GetText() ? typeTags.GetText() : "";
    return bytes;
}

std::vector<Case> Cases() {
    // Sizes follow from OSC padding: a string takes its length plus a zero byte, rounded up to
    // four. So "abc" takes 4 bytes and "abcd" 8. The "mixed" message has 20 bytes of address, 12
    // of tags and 36 of arguments, 68 in total.
    std::vector<Case> cases = {
        {"no arguments", "/go", {}},
        {"address of one character", "/", {F(1)}},
        {"address lengths 2 to 5", "/ab", {I(1), I(-1)}},
        {"address length multiple of four", "/abc", {S("x")}},
        {"mixed", "/mixer/channel/1", {F(0.75f), I(12), S("name"), V(1, -2, 3.5f), N(), S("")}},
        {"string lengths around alignment", "/s", {S("a"), S("ab"), S("abc"), S("abcd"), S("abcde")}},
        {"int extremes", "/int", {I(2147483520.0f), I(-2147483648.0f), I(0), I(-0.9f)}},
        {"float specials", "/float", {F(-0.0f), F(1e-38f), F(3.4e38f), F(-1e-45f)}},
        {"longest address", "/" + std::string(78, 'p'), {F(2)}},
        {"long string", "/long", {S(std::string(1000, 'q')), I(5)}},
    };
    Case many{"40 numbers", "/many", {}};
    // Alternates floats and ints so that a reader losing its place in the tag list would also get
    // the wrong type. The message takes 8 + 44 + 160 = 212 bytes.
    for (int n = 0; n < 40; ++n) many.args.push_back(n % 2 ? I(static_cast<float>(n)) : F(n * 0.5f));
    cases.push_back(many);
    return cases;
}

TEST(CrossCheck, OscpackReadsEveryBuiltMessage) {
    for (const Case& c : Cases()) {
        std::string tags;
        Bytes bytes = Build(c, tags);
        const std::vector<Expected> expected = ExpectedArguments(c.args);
        try {
            // oscpack reads the packet in place, so `bytes` has to outlive `packet`, `message` and
            // the iterators.
            osc::ReceivedPacket packet(reinterpret_cast<const char*>(bytes.data()), static_cast<osc::osc_bundle_element_size_t>(bytes.size()));
            ASSERT_TRUE(packet.IsMessage()) << c.name;
            osc::ReceivedMessage message(packet);
            EXPECT_EQ(c.address, message.AddressPattern()) << c.name;
            // Built without the leading comma, which oscpack leaves out of TypeTags().
            // Packetsmith's own text has it, so that comparison adds one.
            std::string expectedTags;
            for (const Expected& e : expected) expectedTags += e.tag;
            // oscpack gives no tag text at all for a message without arguments.
            EXPECT_EQ(expectedTags, message.TypeTags() ? message.TypeTags() : "") << c.name;
            // With more than 28 tags Packetsmith hands on an empty text, so "40 numbers" is left
            // out of this check; its tags in the message were compared above.
            if (expected.size() <= 28) {
                EXPECT_EQ("," + expectedTags, tags) << c.name;
            }
            // A fatal check, because the loop below indexes `expected` by the reader's argument
            // count. It ends the whole test, not just this case.
            ASSERT_EQ(expected.size(), message.ArgumentCount()) << c.name;
            std::size_t n = 0;
            for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it, ++n) {
                const Expected& e = expected[n];
                // The typed getters throw when the tag differs. As the tag comparison above is not
                // fatal, a wrong tag can get this far and then ends the case in the catch block.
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
            // Records the failure and goes on with the next case.
            ADD_FAILURE() << c.name << ": oscpack refused the message: " << e.what();
        }
    }
}

TEST(CrossCheck, LibloReadsEveryBuiltMessage) {
    for (const Case& c : Cases()) {
        std::string tags;
        Bytes bytes = Build(c, tags);
        const std::vector<Expected> expected = ExpectedArguments(c.args);
        // Starts at a failure value, so the check for 0 passes only if liblo has reported success.
        int result = -1;
        lo_message message = lo_message_deserialise(bytes.data(), bytes.size(), &result);
        ASSERT_EQ(0, result) << c.name;
        ASSERT_NE(nullptr, message) << c.name;
        // lo_message_get_types also leaves out the comma. A liblo message does not keep its
        // address, so the address is verified at the end, by writing the message with c.address
        // and comparing the bytes.
        std::string expectedTags;
        for (const Expected& e : expected) expectedTags += e.tag;
        EXPECT_EQ(expectedTags, lo_message_get_types(message)) << c.name;
        ASSERT_EQ(static_cast<int>(expected.size()), lo_message_get_argc(message)) << c.name;
        // The values are already in host byte order. With no arguments the loop does not touch
        // this pointer.
        lo_arg** argv = lo_message_get_argv(message);
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const Expected& e = expected[n];
            if (e.tag == 'i') {
                EXPECT_EQ(e.i, argv[n]->i) << c.name << " argument " << n;
            }
            if (e.tag == 'f') {
                EXPECT_EQ(e.f, argv[n]->f) << c.name << " argument " << n;
            }
            if (e.tag == 's') {
                // `s` is the first character of the string stored in place, so its address serves
                // as the zero-terminated text.
                EXPECT_EQ(e.s, &argv[n]->s) << c.name << " argument " << n;
            }
        }
        // liblo writes the same message back byte for byte under the same address.
        std::size_t size = 0;
        // With a null destination liblo allocates the result itself and stores its length in
        // `size`; the caller frees it with free().
        void* again = lo_message_serialise(message, c.address.c_str(), nullptr, &size);
        // Compared as hex text so that a failure prints readable bytes.
        EXPECT_EQ(osc_testing::ToHex(bytes),
                  osc_testing::ToHex(Bytes(static_cast<unsigned char*>(again), static_cast<unsigned char*>(again) + size)))
            << c.name;
        std::free(again);
        lo_message_free(message);
    }
}

}  // namespace
