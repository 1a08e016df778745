// Encoding /pos ,fff: Packetsmith through the host layer, beside oscpack's stream (which
// Packetsmith itself lays its message out with) and liblo.
#include <lo/lo.h>
#include <osc/OscOutboundPacketStream.h>

#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_count.h"
#include "bench/support/host_calls.h"
#include "bench/support/host_setup.h"
#include "bench/support/osc_samples.h"
#include "osc/packetsmith.h"

namespace {

using bench::OscSample;

// The three argument values, read through DoNotOptimize so that no contender builds a constant.
struct Pos {
    float x = 1.0f;
    float y = 2.0f;
    float z = 0.5f;
};

bool SameBytes(const void* data, std::size_t size, const OscSample& sample) {
    return size == sample.bytes.size() && std::memcmp(data, sample.bytes.data(), size) == 0;
}

void EncodeOscpack(benchmark::State& state) {
    const OscSample& sample = bench::Pos3f();
    Pos pos;
    char buffer[1536];
    auto encode = [&] {
        osc::OutboundPacketStream stream(buffer, sizeof buffer);
        stream << osc::BeginMessage("/pos") << pos.x << pos.y << pos.z << osc::EndMessage;
        return stream.Size();
    };
    if (!SameBytes(buffer, encode(), sample)) return bench::Fail(state, "oscpack built other bytes");
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pos);
        benchmark::DoNotOptimize(encode());
        benchmark::ClobberMemory();
    }
    allocations.Report(state);
}

void EncodeLiblo(benchmark::State& state) {
    const OscSample& sample = bench::Pos3f();
    Pos pos;
    char buffer[1536];
    auto encode = [&] {
        lo_message message = lo_message_new();
        lo_message_add_float(message, pos.x);
        lo_message_add_float(message, pos.y);
        lo_message_add_float(message, pos.z);
        std::size_t size = sizeof buffer;
        lo_message_serialise(message, "/pos", buffer, &size);
        lo_message_free(message);
        return size;
    };
    if (!SameBytes(buffer, encode(), sample)) return bench::Fail(state, "liblo built other bytes");
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pos);
        benchmark::DoNotOptimize(encode());
        benchmark::ClobberMemory();
    }
    allocations.Report(state);
}

// Packetsmith slots: 0 the output Buffer, 1 the address pattern, 2 the arguments (repeating;
// Values named x, y and z are written as floats), 3 the type tag string (optional; left empty,
// as the peers deliver no such text).
void EncodePacketsmith(benchmark::State& state) {
    const OscSample& sample = bench::Pos3f();
    bench::Children children;
    std::string error;
    bench::ChannelPtr channel = bench::CreatePlugin("Packetsmith", &error);
    if (!channel) return bench::Fail(state, error);
    Aco_FloatChannel* smith = A3d_As<Aco_FloatChannel>(channel.get());
    A3d_BufferChannel* output = children.Buffer();
    if (!smith || !bench::Link(*channel, Packetsmith::bufferSlot, output) || !bench::Link(*channel, Packetsmith::addressSlot, children.Text("/pos")) ||
        !bench::Link(*channel, Packetsmith::argumentSlot, children.Value(1.0f, "x")) || !bench::Link(*channel, Packetsmith::argumentSlot, children.Value(2.0f, "y")) ||
        !bench::Link(*channel, Packetsmith::argumentSlot, children.Value(0.5f, "z")))
        return bench::Fail(state, "the host refused a Packetsmith child");

    float status = smith->GetFloat();
    if (status != 28.0f) return bench::Fail(state, "Packetsmith returned " + std::to_string(status) + ", not 28");
    if (!SameBytes(output->GetData(), static_cast<std::size_t>(output->GetSize()), sample))
        return bench::Fail(state, "Packetsmith built other bytes");
    std::int64_t lines = bench::SinkLinesWritten();
    smith->GetFloat();
    if (bench::SinkLinesWritten() != lines) return bench::Fail(state, "Packetsmith writes " + bench::LastSinkLine());

    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(smith->GetFloat());
    allocations.Report(state);
}

// The host calls alone that Packetsmith's evaluation takes for /pos ,fff, through a channel
// with its slots and the same children. Packetsmith's least cost is this and oscpack's stream.
void EncodeHostCalls(benchmark::State& state) {
    bench::Children children;
    bench::EncoderHostCalls shell(&bench::Pos3f());
    A3d_BufferChannel* output = children.Buffer();
    if (!bench::Link(shell, Packetsmith::bufferSlot, output) || !bench::Link(shell, Packetsmith::addressSlot, children.Text("/pos")) ||
        !bench::Link(shell, Packetsmith::argumentSlot, children.Value(1.0f, "x")) || !bench::Link(shell, Packetsmith::argumentSlot, children.Value(2.0f, "y")) ||
        !bench::Link(shell, Packetsmith::argumentSlot, children.Value(0.5f, "z")))
        return bench::Fail(state, "the host refused a child");
    if (shell.GetFloat() != 28.0f || output->GetSize() != 28) return bench::Fail(state, "the host calls did not fill the Buffer");
    Aco_FloatChannel* channel = &shell;
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(channel->GetFloat());
    allocations.Report(state);
}

const int registered = [] {
    bench::RegisterChannelBenchmark("encode/packetsmith/pos3f", EncodePacketsmith);
    benchmark::RegisterBenchmark("encode/oscpack/pos3f", EncodeOscpack);
    benchmark::RegisterBenchmark("encode/liblo/pos3f", EncodeLiblo);
    benchmark::RegisterBenchmark("encode/host_calls/pos3f", EncodeHostCalls);
    return 0;
}();

}  // namespace
