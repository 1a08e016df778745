/*
 * Runs described messages through a Packetsmith and works out separately what a reader should
 * report for them. One Arg list goes two ways: Build turns it into linked channels and returns the
 * bytes left in the buffer, while ExpectedArguments flattens it into tag and value entries without
 * using a Packetsmith, so the two can be compared. Build also checks the returned length and hands
 * back the type-tag text. A new argument kind needs a branch in both functions, because Build's
 * last branch makes a Text of whatever it does not recognise.
 */
#pragma once
// A table of messages for Packetsmith to build, each with the OSC arguments a reader should
// find in it; the cross-checks against independent parsers share it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osc/packetsmith.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"

namespace osc_testing {

// One argument child: 'i' a Value named "i...", 'f' another Value, 'v' a Value Vector,
// 's' a Text, 'n' a Text without text.
struct Arg {
    char kind;
    float x = 0, y = 0, z = 0;
    std::string text;
};
inline Arg MakeArg(char kind, float x = 0, float y = 0, float z = 0, std::string text = "") {
    Arg a;
    a.kind = kind;
    a.x = x;
    a.y = y;
    a.z = z;
    a.text = std::move(text);
    return a;
}
inline Arg I(float v) { return MakeArg('i', v); }
inline Arg F(float v) { return MakeArg('f', v); }
inline Arg V(float x, float y, float z) { return MakeArg('v', x, y, z); }
inline Arg S(std::string t) { return MakeArg('s', 0, 0, 0, std::move(t)); }
inline Arg N() { return MakeArg('n'); }

// What a reader should find: one tag and value per OSC argument.
struct Expected {
    char tag;
    std::int32_t i = 0;
    float f = 0;
    std::string s;
};

struct MessageCase {
    const char* name;
    std::string address;
    std::vector<Arg> args;
};

inline Expected MakeExpected(char tag, std::int32_t i, float f, std::string s = "") {
    Expected e;
    e.tag = tag;
    e.i = i;
    e.f = f;
    e.s = std::move(s);
    return e;
}

// The result can be longer than `args`. The "mixed" case has six arguments but eight entries, with
// the tags "fisfffss".
inline std::vector<Expected> ExpectedArguments(const std::vector<Arg>& args) {
    std::vector<Expected> out;
    for (const Arg& a : args) {
        switch (a.kind) {
        // The cast drops the fraction, so -0.9 becomes 0. It is defined only for values that fit
        // int32, so the table's extremes stop at 2147483520, the largest float below 2^31, and at
        // -2^31.
        case 'i': out.push_back(MakeExpected('i', static_cast<std::int32_t>(a.x), 0)); break;
        case 'f': out.push_back(MakeExpected('f', 0, a.x)); break;
        case 'v':
            for (float c : {a.x, a.y, a.z}) out.push_back(MakeExpected('f', 0, c));
            break;
        case 's': out.push_back(MakeExpected('s', 0, 0, a.text)); break;
        case 'n': out.push_back(MakeExpected('s', 0, 0)); break;
        }
    }
    return out;
}

// Builds the message of `c` with a Packetsmith and returns its bytes.
inline Bytes Build(const MessageCase& c, std::string& typeTagsOut) {
    auto smith = testing_support::MakeChannel<Packetsmith>();
    host::BufferChannel buffer;
    host::TextChannel address(c.address.c_str());
    host::TextChannel typeTags;
    // Owns the argument channels. LinkChild receives plain pointers, so they have to stay alive
    // until GetFloat has read them.
    std::vector<std::unique_ptr<A3d_Channel>> children;
    host::LinkChild(*smith, Packetsmith::bufferSlot, &buffer);
    host::LinkChild(*smith, Packetsmith::addressSlot, &address);
    host::LinkChild(*smith, Packetsmith::typeTagSlot, &typeTags);
    for (const Arg& a : c.args) {
        std::unique_ptr<A3d_Channel> child;
        if (a.kind == 'i' || a.kind == 'f') {
            child = std::make_unique<host::ValueChannel>(a.x);
            // The first letter of the name picks the number type: "int" is written as int32,
            // "float" as float32.
            child->SetChannelName(a.kind == 'i' ? "int" : "float");
        } else if (a.kind == 'v') {
            auto v = std::make_unique<host::VectorChannel>();
            v->SetVector({a.x, a.y, a.z});
            child = std::move(v);
        } else {
            // A null pointer gives a Text without text, which is a different input from S("") but
            // should read back as the same empty string.
            child = std::make_unique<host::TextChannel>(a.kind == 's' ? a.text.c_str() : nullptr);
        }
        host::LinkChild(*smith, Packetsmith::argumentSlot, child.get());
        children.push_back(std::move(child));
    }
    // GetFloat performs the build, so the buffer and the type tags are read after it.
    const float status = smith->GetFloat();
    Bytes bytes = osc_testing::Contents(buffer);
    // A refused build returns -1, which no buffer size equals. This is EXPECT rather than ASSERT
    // because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(static_cast<float>(bytes.size()), status);
    typeTagsOut = typeTags.GetText() ? typeTags.GetText() : "";
    return bytes;
}

inline std::vector<MessageCase> MessageCases() {
    std::vector<MessageCase> cases = {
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
    MessageCase many{"40 numbers", "/many", {}};
    // Odd n gives an int and even n a float of half its value: 3 becomes int 3, 4 becomes float
    // 2.0. Forty tags exceed the 28 that the type-tag text holds.
    for (int n = 0; n < 40; ++n) many.args.push_back(n % 2 ? I(static_cast<float>(n)) : F(n * 0.5f));
    cases.push_back(many);
    return cases;
}

}  // namespace osc_testing
