// Decoding one OSC message and walking a bundle: Argsifter and Bundlesieve through the host
// layer, beside oscpack and liblo doing the same work on the same bytes.
#include <lo/lo.h>
#include <osc/OscReceivedElements.h>

#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_count.h"
#include "bench/support/host_calls.h"
#include "bench/support/host_setup.h"
#include "bench/support/osc_samples.h"
#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "osc/wire_format.h"

namespace {

using bench::OscSample;

// What a peer decoder delivers: the address pattern, the numbers as floats, the strings.
struct Decoded {
    const char* address = nullptr;
    // The decoders drop numbers past the sixteenth and strings past the fourth. A sample with 17
    // numbers would therefore arrive here as 16, and CheckDecoded would answer "wrong number
    // count", so both sizes must grow along with the largest sample.
    float numbers[16] = {};
    int numberCount = 0;
    // Borrowed pointers, as is the address: nothing here copies text, so they are good only while
    // the packet or message they point into is alive.
    const char* strings[4] = {};
    int stringCount = 0;
};

// Returns an empty string on a match, otherwise the first difference found. Every caller treats a
// non-empty result as a reason to give up before any timing starts.
std::string CheckDecoded(const Decoded& out, const OscSample& sample) {
    if (!out.address || sample.address != out.address) return "wrong address pattern";
    // The counts are compared before the elements, which keeps the index into the sample's vectors
    // in range in the loop below. The numbers must then match exactly, with no tolerance.
    if (out.numberCount != static_cast<int>(sample.numbers.size())) return "wrong number count";
    for (int i = 0; i < out.numberCount; ++i)
        if (out.numbers[i] != sample.numbers[static_cast<std::size_t>(i)]) return "wrong number";
    if (out.stringCount != static_cast<int>(sample.strings.size())) return "wrong string count";
    for (int i = 0; i < out.stringCount; ++i)
        if (sample.strings[static_cast<std::size_t>(i)] != out.strings[i]) return "wrong string";
    return "";
}

// ---- oscpack ----

void DecodeWithOscpack(const osc::ReceivedMessage& message, Decoded& out) {
    // oscpack hands out pointers into the packet's own bytes, for the address and for strings
    // alike. They stay valid after the ReceivedMessage temporary is gone, as long as the sample's
    // bytes live.
    out.address = message.AddressPattern();
    // The timed loop reuses one Decoded, so the counts must restart on each call. Without this, a
    // message of three floats would fill up the 16 places during the sixth pass, and later passes
    // would skip the stores and measure less work.
    out.numberCount = 0;
    out.stringCount = 0;
    // Numbers and strings go to separate arrays, so only the order within each kind is kept: the
    // arguments of ",isf" become numbers[0], strings[0] and numbers[1].
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
        switch (arg->TypeTag()) {
        case 'f':
            if (out.numberCount < 16) out.numbers[out.numberCount++] = arg->AsFloat();
            break;
        case 'i':
            // A float holds integers exactly only up to 2^24 in magnitude; 16777217 would become
            // 16777216. Sample integers beyond that cannot be told apart reliably by the check.
            if (out.numberCount < 16) out.numbers[out.numberCount++] = static_cast<float>(arg->AsInt32());
            break;
        case 's':
            if (out.stringCount < 4) out.strings[out.stringCount++] = arg->AsString();
            break;
        default:
            break;
        }
    }
}

void DecodeOscpack(benchmark::State& state, const OscSample* sample) {
    const char* data = reinterpret_cast<const char*>(sample->bytes.data());
    const osc::osc_bundle_element_size_t size = static_cast<osc::osc_bundle_element_size_t>(sample->bytes.size());
    Decoded out;
    {
        // One decoding is checked first, outside the measurement, so that the loop can run without
        // any comparison.
        osc::ReceivedPacket packet(data, size);
        DecodeWithOscpack(osc::ReceivedMessage(packet), out);
        std::string wrong = CheckDecoded(out, *sample);
        if (!wrong.empty()) return bench::Fail(state, "oscpack: " + wrong);
    }
    // Starts after the check, whose strings may allocate, so that the report covers the loop.
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        // Makes the compiler assume that the pointer may have changed, so it cannot parse once and
        // reuse the result. The packet and message objects are built anew in each pass, as a
        // receiver would for each datagram.
        benchmark::DoNotOptimize(data);
        osc::ReceivedPacket packet(data, size);
        DecodeWithOscpack(osc::ReceivedMessage(packet), out);
        benchmark::DoNotOptimize(out);
    }
    allocations.Report(state);
}

// ---- liblo ----

// liblo's arguments lie where the message puts them, less aligned than its union: read by bytes.
float LibloFloat(const lo_arg* arg) {
    // No byte swap is needed: lo_message_deserialise has already turned the arguments into host
    // order.
    float value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}
std::int32_t LibloInt(const lo_arg* arg) {
    std::int32_t value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

// Does the whole job a liblo caller has per packet: build a message object, read its arguments,
// free it. The cost of creating and freeing that object is part of what is measured.
bool DecodeWithLiblo(void* data, std::size_t size, Decoded& out) {
    // The path is taken from the packet because a deserialised lo_message holds the types and
    // arguments but not the path. This pointer refers to `data` and does not depend on the
    // message.
    out.address = lo_get_path(data, static_cast<ssize_t>(size));
    int result = 0;
    lo_message message = lo_message_deserialise(data, size, &result);
    if (!message) return false;
    // liblo returns the type string without its leading comma, so types[i] belongs to argv[i] with
    // no offset.
    const char* types = lo_message_get_types(message);
    int count = lo_message_get_argc(message);
    lo_arg** argv = lo_message_get_argv(message);
    out.numberCount = 0;
    out.stringCount = 0;
    for (int i = 0; i < count; ++i) {
        switch (types[i]) {
        case 'f':
            if (out.numberCount < 16) out.numbers[out.numberCount++] = LibloFloat(argv[i]);
            break;
        case 'i':
            if (out.numberCount < 16) out.numbers[out.numberCount++] = static_cast<float>(LibloInt(argv[i]));
            break;
        case 's':
            // The string lives in the message and goes with it; a caller would copy it here.
            if (out.stringCount < 4) out.strings[out.stringCount++] = reinterpret_cast<const char*>(argv[i]);
            break;
        default:
            break;
        }
    }
    // Needed on each call, or the timed loop would leak one message per iteration.
    lo_message_free(message);
    return true;
}

// The same decoding with the message kept alive, since the delivered strings point into it.
std::string CheckLiblo(std::vector<std::uint8_t>& bytes, const OscSample& sample) {
    // A fresh Decoded starts with zero counts, so no reset is needed here, unlike in
    // DecodeWithLiblo.
    Decoded out;
    out.address = lo_get_path(bytes.data(), static_cast<ssize_t>(bytes.size()));
    int result = 0;
    lo_message message = lo_message_deserialise(bytes.data(), bytes.size(), &result);
    if (!message) return "refused the message";
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    for (int i = 0; i < lo_message_get_argc(message); ++i) {
        if (types[i] == 'f' && out.numberCount < 16) out.numbers[out.numberCount++] = LibloFloat(argv[i]);
        if (types[i] == 'i' && out.numberCount < 16) out.numbers[out.numberCount++] = static_cast<float>(LibloInt(argv[i]));
        if (types[i] == 's' && out.stringCount < 4) out.strings[out.stringCount++] = reinterpret_cast<const char*>(argv[i]);
    }
    // The comparison must come before the free. Its result is a std::string with its own text, so
    // it can be returned afterwards.
    std::string wrong = CheckDecoded(out, sample);
    lo_message_free(message);
    return wrong;
}

void DecodeLiblo(benchmark::State& state, const OscSample* sample) {
    // liblo reads from a mutable pointer; it copies the bytes and does not change them.
    std::vector<std::uint8_t> bytes = sample->bytes;
    // Runs once on the same copy of the bytes that the loop reads; both the copy and the check
    // stay outside the measurement.
    std::string wrong = CheckLiblo(bytes, *sample);
    if (!wrong.empty()) return bench::Fail(state, "liblo: " + wrong);
    Decoded out;
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        DecodeWithLiblo(bytes.data(), bytes.size(), out);
        benchmark::DoNotOptimize(out);
    }
    allocations.Report(state);
}

// ---- Argsifter ----

// Argsifter slots: 0 the input Buffer, 1 the address pattern, 2 text arguments (repeating),
// 3 value arguments (repeating), 4 the type tag string (optional; left empty, as the peers
// deliver no such text).
struct SifterRig {
    // Declared before `channel` on purpose to be kept that way: members are destroyed in reverse
    // order, so the channel goes before the children linked under it.
    bench::Children children;
    bench::ChannelPtr channel;
    // The same object as `channel`, seen through its value interface; `channel` is the owner.
    Aco_FloatChannel* sifter = nullptr;
    A3d_TextChannel* address = nullptr;
    std::vector<host::ValueChannel*> values;
    std::vector<A3d_TextChannel*> texts;

    // An Argsifter reading `input`, with as many argument children as the message needs.
    std::string Build(A3d_BufferChannel* input, std::size_t valueCount, std::size_t textCount) {
        std::string error;
        channel = bench::CreatePlugin("Argsifter", &error);
        if (!channel) return error;
        sifter = A3d_As<Aco_FloatChannel>(channel.get());
        if (!sifter) return "Argsifter is not a value channel";
        address = children.Text(nullptr);
        // `linked` stays false after the first refusal, and the && then skips the remaining Link
        // calls. The loops still create their children, so both vectors reach full length either
        // way.
        bool linked = bench::Link(*channel, Argsifter::bufferSlot, input) && bench::Link(*channel, Argsifter::addressSlot, address);
        for (std::size_t i = 0; i < textCount; ++i) {
            // Linking order matters: the i-th text child under the repeating slot must receive the
            // i-th string of the message, because Check compares them by index. The same holds for
            // the value children below.
            texts.push_back(children.Text(nullptr));
            linked = linked && bench::Link(*channel, Argsifter::textSlot, texts.back());
        }
        for (std::size_t i = 0; i < valueCount; ++i) {
            values.push_back(children.Value(0.0f));
            linked = linked && bench::Link(*channel, Argsifter::valueSlot, values.back());
        }
        return linked ? "" : "the host refused an Argsifter child";
    }

    // Empty when the children hold what decoding `sample` must give them.
    std::string Check(const OscSample& sample) const {
        // Needs a Build that succeeded with at least as many value and text children as the sample
        // has numbers and strings, since the vectors are indexed without a range test.
        const char* text = address->GetText();
        if (!text || sample.address != text) return "wrong address pattern";
        for (std::size_t i = 0; i < sample.numbers.size(); ++i)
            if (values[i]->GetFloat() != sample.numbers[i]) return "wrong value argument " + std::to_string(i);
        for (std::size_t i = 0; i < sample.strings.size(); ++i)
            if (!texts[i]->GetText() || sample.strings[i] != texts[i]->GetText())
                return "wrong text argument " + std::to_string(i);
        return "";
    }
};

void DecodeArgsifter(benchmark::State& state, const OscSample* sample) {
    SifterRig rig;
    // The Buffer is filled once; each evaluation in the loop decodes the same bytes again.
    A3d_BufferChannel* input =
        rig.children.Buffer(sample->bytes.data(), static_cast<std::int32_t>(sample->bytes.size()));
    std::string error = rig.Build(input, sample->numbers.size(), sample->strings.size());
    if (!error.empty()) return bench::Fail(state, error);

    // The status to expect is the number of arguments, without the address: three floats and no
    // string give 3, six numbers and one string give 7.
    const float expected = static_cast<float>(sample->numbers.size() + sample->strings.size());
    float status = rig.sifter->GetFloat();
    if (status != expected)
        return bench::Fail(state, "Argsifter returned " + std::to_string(status) + ", not " + std::to_string(expected));
    error = rig.Check(*sample);
    if (!error.empty()) return bench::Fail(state, "Argsifter: " + error);
    // A second evaluation must leave the sink's line count unchanged. Otherwise the loop would
    // time the writing of messages along with the decoding. Lines written by the first evaluation
    // do not matter.
    std::int64_t lines = bench::SinkLinesWritten();
    rig.sifter->GetFloat();
    if (bench::SinkLinesWritten() != lines) return bench::Fail(state, "Argsifter writes " + bench::LastSinkLine());

    Aco_FloatChannel* sifter = rig.sifter;
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(sifter->GetFloat());
    allocations.Report(state);
}

// ---- bundles ----

void BundleOscpack(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = bench::Bundle3();
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const osc::osc_bundle_element_size_t size = static_cast<osc::osc_bundle_element_size_t>(bytes.size());
    const auto& messages = bench::Bundle3Messages();
    Decoded out[3];
    // Parses the bundle from its first byte on each call and returns how many messages it decoded
    // into `out`. The check and the timed loop share it, so what is timed is what was verified.
    auto walk = [&] {
        osc::ReceivedPacket packet(data, size);
        osc::ReceivedBundle bundle(packet);
        int n = 0;
        // The bound on n keeps out[n++] within its three entries. An element that is itself a
        // bundle is passed over and takes no entry.
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd() && n < 3; ++element)
            if (element->IsMessage()) DecodeWithOscpack(osc::ReceivedMessage(*element), out[n++]);
        return n;
    };
    if (walk() != 3) return bench::Fail(state, "oscpack did not find three messages");
    // Entries are filled in bundle order, so out[i] has to match the i-th sample message.
    for (int i = 0; i < 3; ++i) {
        std::string wrong = CheckDecoded(out[i], messages[static_cast<std::size_t>(i)]);
        if (!wrong.empty()) return bench::Fail(state, "oscpack: " + wrong);
    }
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(walk());
        benchmark::DoNotOptimize(out);
    }
    allocations.Report(state);
}

// Bundlesieve slots: 0 the packet, 1 the time stamp (unused), 2 the message Buffer that the
// decoder reads, 3 the decoder (a real Argsifter), 4 the processing tree (a channel that does
// nothing).
void BundleBundlesieve(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = bench::Bundle3();
    const auto& messages = bench::Bundle3Messages();
    SifterRig rig;
    // This one Buffer is linked twice: as the Argsifter's input, through Build, and as the
    // Bundlesieve's message slot. That is how an element gets from one channel to the other.
    A3d_BufferChannel* message = rig.children.Buffer();
    // One set of six value children and one text child serves all three messages, so it must be
    // large enough for each of them.
    std::string error = rig.Build(message, 6, 1);
    if (!error.empty()) return bench::Fail(state, error);

    // Declared after `rig`, so it is destroyed first, while the Argsifter and the children linked
    // under it still exist.
    bench::ChannelPtr channel = bench::CreatePlugin("Bundlesieve", &error);
    if (!channel) return bench::Fail(state, error);
    Aco_FloatChannel* sieve = A3d_As<Aco_FloatChannel>(channel.get());
    A3d_BufferChannel* packet = rig.children.Buffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (!sieve || !bench::Link(*channel, Bundlesieve::packetSlot, packet) || !bench::Link(*channel, Bundlesieve::messageSlot, message) ||
        !bench::Link(*channel, Bundlesieve::decoderSlot, rig.channel.get()) || !bench::Link(*channel, Bundlesieve::treeSlot, rig.children.Plain()))
        return bench::Fail(state, "the host refused a Bundlesieve child");

    // The status counts the messages in the bundle, hence 3.
    float status = sieve->GetFloat();
    if (status != 3.0f) return bench::Fail(state, "Bundlesieve returned " + std::to_string(status) + ", not 3");
    // The messages share the same argument children, so after an evaluation these hold the values
    // of the last message, and that is the one to compare with.
    error = rig.Check(messages.back());
    if (!error.empty()) return bench::Fail(state, "Bundlesieve's Argsifter: " + error);
    std::int64_t lines = bench::SinkLinesWritten();
    sieve->GetFloat();
    if (bench::SinkLinesWritten() != lines) return bench::Fail(state, "Bundlesieve writes " + bench::LastSinkLine());

    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(sieve->GetFloat());
    allocations.Report(state);
}

// ---- the host calls alone ----

// Links the children a decoder of `sample` writes under `channel` (Argsifter's slots): the
// input Buffer, the address Text, and as many text and value children as it has arguments.
bool LinkDecoderChildren(A3d_Channel& channel, bench::Children& children, A3d_BufferChannel* input,
                         std::size_t valueCount, std::size_t textCount) {
    // Unlike SifterRig::Build, this keeps no pointers to the children, because its callers judge
    // the run by the returned status alone. After a refusal the && also stops further children
    // from being created.
    bool linked = bench::Link(channel, Argsifter::bufferSlot, input) && bench::Link(channel, Argsifter::addressSlot, children.Text(nullptr));
    for (std::size_t i = 0; i < textCount; ++i) linked = linked && bench::Link(channel, Argsifter::textSlot, children.Text(nullptr));
    for (std::size_t i = 0; i < valueCount; ++i) linked = linked && bench::Link(channel, Argsifter::valueSlot, children.Value(0.0f));
    return linked;
}

void DecodeHostCalls(benchmark::State& state, const OscSample* sample) {
    bench::Children children;
    bench::DecoderHostCalls shell({sample});
    A3d_BufferChannel* input = children.Buffer(sample->bytes.data(), static_cast<std::int32_t>(sample->bytes.size()));
    if (!LinkDecoderChildren(shell, children, input, sample->numbers.size(), sample->strings.size()))
        return bench::Fail(state, "the host refused a child");
    // The same status as asked of the real Argsifter, which shows that the loop below touches as
    // many arguments.
    if (shell.GetFloat() != static_cast<float>(sample->numbers.size() + sample->strings.size()))
        return bench::Fail(state, "the host calls did not reach every argument");
    // Called through the same base class pointer type as in DecodeArgsifter, so that both loops
    // make the call alike.
    Aco_FloatChannel* channel = &shell;
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(channel->GetFloat());
    allocations.Report(state);
}

void BundleHostCalls(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = bench::Bundle3();
    // For each element, the offset of its first content byte and its size.
    std::vector<std::pair<std::size_t, std::int32_t>> elements;
    // Walks the elements ahead of the measurement, so the loop pays no parsing. With OSC's 16-byte
    // header and 4-byte size fields, a first element of 28 bytes has its size at 16 and its
    // contents at 20 to 47, and the next size is read at 48.
    for (std::size_t position = oscwire::bundleHeaderSize; position + oscwire::elementSizeFieldSize <= bytes.size();) {
        const auto size = static_cast<std::int32_t>(oscwire::ReadBig32(bytes.data() + position));
        position += oscwire::elementSizeFieldSize;
        elements.emplace_back(position, size);
        position += static_cast<std::size_t>(size);
    }
    const auto& messages = bench::Bundle3Messages();
    bench::Children children;
    bench::DecoderHostCalls decoder({&messages[0], &messages[1], &messages[2]});
    bench::SieveHostCalls sieve(elements);
    A3d_BufferChannel* message = children.Buffer();
    // The same six value children and one text child as in BundleBundlesieve; the two must change
    // together, or this no longer stands for that benchmark's host calls.
    if (!LinkDecoderChildren(decoder, children, message, 6, 1) ||
        !bench::Link(sieve, Bundlesieve::packetSlot, children.Buffer(bytes.data(), static_cast<std::int32_t>(bytes.size()))) ||
        !bench::Link(sieve, Bundlesieve::messageSlot, message) || !bench::Link(sieve, Bundlesieve::decoderSlot, &decoder) || !bench::Link(sieve, Bundlesieve::treeSlot, children.Plain()))
        return bench::Fail(state, "the host refused a child");
    if (sieve.GetFloat() != 3.0f) return bench::Fail(state, "the host calls did not reach every element");
    Aco_FloatChannel* channel = &sieve;
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(channel->GetFloat());
    allocations.Report(state);
}

// The variable exists for its initialiser, which registers the benchmarks during static
// initialisation; the 0 carries no meaning.
const int registered = [] {
    // The pointers are kept until the benchmarks run, long after this loop, so the samples must
    // have static lifetime.
    for (const OscSample* sample : {&bench::Pos3f(), &bench::XIs(), &bench::Long10()}) {
        // bench_report finds its pairs by these exact names. One that is renamed here alone shows
        // up there as "not run".
        bench::RegisterChannelBenchmark("decode/argsifter/" + sample->name, DecodeArgsifter, sample);
        benchmark::RegisterBenchmark(("decode/oscpack/" + sample->name).c_str(), DecodeOscpack, sample);
        benchmark::RegisterBenchmark(("decode/liblo/" + sample->name).c_str(), DecodeLiblo, sample);
        benchmark::RegisterBenchmark(("decode/host_calls/" + sample->name).c_str(), DecodeHostCalls, sample);
    }
    bench::RegisterChannelBenchmark("bundle/bundlesieve/3msg", BundleBundlesieve);
    benchmark::RegisterBenchmark("bundle/oscpack/3msg", BundleOscpack);
    benchmark::RegisterBenchmark("bundle/host_calls/3msg", BundleHostCalls);
    return 0;
}();

}  // namespace
