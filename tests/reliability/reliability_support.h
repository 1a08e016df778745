#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/sinks.h"
#include "tests/support/packet_bytes.h"

// What the reliability tests share: OSC packets made byte by byte, a sink that takes lines
// without allocating, and a processing tree that counts its runs.
namespace reliability {

using Bytes = std::vector<std::uint8_t>;

// OSC pieces, big-endian, padded to four bytes.
Bytes OscString(const std::string& text);
Bytes OscInt(std::int32_t value);
Bytes OscFloat(float value);
Bytes Concat(std::initializer_list<Bytes> parts);
// A message of `address`, type tags ",tags", and the argument bytes given.
Bytes Message(const std::string& address, const std::string& tags, std::initializer_list<Bytes> arguments = {});
// "#bundle", a time tag, and each element with its size in front.
Bytes Bundle(std::initializer_list<Bytes> elements);
Bytes Bundle(const std::vector<Bytes>& elements);
// `depth` bundles, each the only element of the one around it, around `core`.
Bytes NestedBundle(int depth, const Bytes& core);
// Raw floats in this machine's order, as Portfling sends them and Portcatch reads them.
using testing_support::NativeFloats;

// Takes every sink line and only counts it: installing it keeps a test's own sink from
// allocating inside a measured evaluation. Restores the previous handler when it ends.
class CountingSink {
public:
    CountingSink();
    ~CountingSink();
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;
    std::int64_t Lines() const { return lines_; }

private:
    static void Handle(void* context, const host::DebugLine& line);
    std::int64_t lines_ = 0;
    host::DebugMessageHandler previous_ = nullptr;
    void* previousContext_ = nullptr;
};

// A processing tree for Bundlesieve: counts how often it is run.
class RunCounter : public A3d_Channel {
public:
    void CallChannel() noexcept override { ++runs; }
    int runs = 0;
};

}  // namespace reliability
