#pragma once
#include <cstdint>
#include <vector>

#include <a3d/sdk.h>

#include "bench/support/osc_samples.h"

// Channels with the slots of Argsifter, Bundlesieve and Packetsmith whose evaluation makes
// exactly the host calls that the real channel's evaluation must make for a given message, and
// nothing else: no decoding, no encoding, no checks. What they cost is the least any channel
// built on this host can cost for that message; the benchmarks show it as */host_calls/*
// beside our channels and their peers.
namespace bench {

// Argsifter's host calls for each of `messages` in turn: the Buffer's size and data, the
// address pattern's text, the type tag slot looked up, then per argument its value child (and
// SetFloat) or text child (and its text), each looked up by link position.
class DecoderHostCalls : public Aco_FloatChannel {
public:
    explicit DecoderHostCalls(std::vector<const OscSample*> messages);
    float GetFloat() noexcept override;

private:
    // One message's calls, worked out beforehand, so that the evaluation does nothing else.
    static constexpr std::int32_t maxArguments = 16;
    struct Argument {
        std::int32_t position;  // in the text or the value slot
        const char* text;       // the string argument, or null for a number
        float value;
    };
    struct Calls {
        const char* address;
        const char* typeTags;
        std::int32_t count;
        Argument arguments[maxArguments];
    };
    std::vector<Calls> calls_;
    std::size_t next_ = 0;
};

// Bundlesieve's host calls for a bundle: the packet Buffer's size and data, its five children
// looked up, then per element the message Buffer's data set, the decoder evaluated and the
// processing tree run.
class SieveHostCalls : public Aco_FloatChannel {
public:
    // `elements` are the offsets and sizes of the elements inside the packet.
    explicit SieveHostCalls(std::vector<std::pair<std::size_t, std::int32_t>> elements);
    float GetFloat() noexcept override;

private:
    std::vector<std::pair<std::size_t, std::int32_t>> elements_;
};

// Packetsmith's host calls for `message`: the address pattern's text, the child count, per
// argument its lookup by link position, its name, its lookup by index, its channel type, its
// lookup by index once more and its value; then the Buffer's data set to the message and the
// type tag slot looked up.
class EncoderHostCalls : public Aco_FloatChannel {
public:
    explicit EncoderHostCalls(const OscSample* message);
    float GetFloat() noexcept override;

private:
    const std::uint8_t* bytes_;
    std::int32_t size_;
};

}  // namespace bench
