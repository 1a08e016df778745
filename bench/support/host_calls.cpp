/*
 * Replays the host calls of a decoder, a bundle splitter and an encoder from data prepared in the
 * constructors. Each constructor defines the slots of the channel it mirrors, and each GetFloat
 * then looks up the linked children and reads, sets or evaluates them. SieveHostCalls evaluates
 * whatever sits in its decoder slot, which can be a DecoderHostCalls. Results that nothing else
 * uses go through DoNotOptimize, so that the compiler cannot drop the work behind them. Without
 * its first required child an evaluation returns -1 and leaves currentValue alone.
 */
#include "bench/support/host_calls.h"

#include <benchmark/benchmark.h>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "frame/plugin_frame.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "osc/packetsmith.h"

namespace bench {

// Keeps pointers into the samples' strings instead of copies, so the samples must outlive this
// channel and stay unchanged.
DecoderHostCalls::DecoderHostCalls(std::vector<const OscSample*> messages) {
    // A value channel to the host, so that a Bundlesieve's decoder slot takes it.
    SetChannelInterfaceType(host::ValueChannelType());
    SetChildCreationCount(0);
    frame::DefineSlots(*this, Argsifter::definition);
    for (const OscSample* message : messages) {
        Calls calls{message->address.c_str(), message->typeTags.c_str(), 0, {}};
        std::int32_t j = 0;
        std::int32_t k = 0;
        // Starts at 1 to skip the comma that opens the tags, and drops arguments beyond
        // maxArguments. Texts and numbers are numbered separately: ",sff" gives text position 0,
        // then value positions 0 and 1.
        for (std::size_t t = 1; t < message->typeTags.size() && calls.count < maxArguments; ++t) {
            Argument& a = calls.arguments[calls.count++];
            if (message->typeTags[t] == 's') {
                a = Argument{k, message->strings[static_cast<std::size_t>(k)].c_str(), 0.0f};
                ++k;
            } else {
                // Any tag but 's' takes the next entry of numbers, so the sample needs one number
                // for each such tag.
                a = Argument{j, nullptr, message->numbers[static_cast<std::size_t>(j)]};
                ++j;
            }
        }
        calls_.push_back(calls);
    }
}

float DecoderHostCalls::GetFloat() noexcept {
    // There must be at least one message, as the entry is read unconditionally.
    const Calls& m = calls_[next_];
    // Moves on before the Buffer check, so an evaluation that returns -1 still uses up its
    // message. With three messages the order is 0, 1, 2, 0.
    next_ = next_ + 1 == calls_.size() ? 0 : next_ + 1;

    A3d_BufferChannel* buffer = static_cast<A3d_BufferChannel*>(GetChild(Argsifter::bufferSlot));
    if (!buffer) return -1.0f;
    std::int32_t size = buffer->GetSize();
    const std::uint8_t* data = buffer->GetData();
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(data);
    if (A3d_TextChannel* address = static_cast<A3d_TextChannel*>(GetChild(Argsifter::addressSlot))) address->SetText(m.address);
    if (A3d_TextChannel* tags = static_cast<A3d_TextChannel*>(GetChildFromLinkPosition(Argsifter::typeTagSlot, 0)))
        tags->SetText(m.typeTags);
    for (std::int32_t i = 0; i < m.count; ++i) {
        const Argument& a = m.arguments[i];
        // A non-null text marks a string argument. A position with no child linked is passed over,
        // but still counts in the result.
        if (a.text) {
            if (A3d_TextChannel* text = static_cast<A3d_TextChannel*>(GetChildFromLinkPosition(Argsifter::textSlot, a.position)))
                text->SetText(a.text);
        } else if (Aco_FloatChannel* value = static_cast<Aco_FloatChannel*>(GetChildFromLinkPosition(Argsifter::valueSlot, a.position))) {
            value->SetFloat(a.value);
        }
    }
    return currentValue = static_cast<float>(m.count);
}

SieveHostCalls::SieveHostCalls(std::vector<std::pair<std::size_t, std::int32_t>> elements)
    : elements_(std::move(elements)) {
    SetChildCreationCount(0);
    frame::DefineSlots(*this, Bundlesieve::definition);
}

float SieveHostCalls::GetFloat() noexcept {
    A3d_BufferChannel* packet = static_cast<A3d_BufferChannel*>(GetChild(Bundlesieve::packetSlot));
    if (!packet) return -1.0f;
    std::int32_t size = packet->GetSize();
    const std::uint8_t* data = packet->GetData();
    benchmark::DoNotOptimize(size);
    Aco_FloatChannel* timeStamp = static_cast<Aco_FloatChannel*>(GetChild(Bundlesieve::timeStampSlot));
    A3d_BufferChannel* message = static_cast<A3d_BufferChannel*>(GetChild(Bundlesieve::messageSlot));
    Aco_FloatChannel* decoder = static_cast<Aco_FloatChannel*>(GetChild(Bundlesieve::decoderSlot));
    A3d_Channel* tree = GetChild(Bundlesieve::treeSlot);
    benchmark::DoNotOptimize(timeStamp);
    std::int32_t count = 0;
    for (const auto& [offset, length] : elements_) {
        // The order matters: the message Buffer must point at this element before the decoder is
        // evaluated, and the tree runs last so that it sees the decoded values. Offsets are not
        // checked against the packet's size, so they must fit the packet that is linked.
        if (message) message->SetData(data + offset, length);
        if (decoder) decoder->GetFloat();
        if (tree) tree->CallChannel();
        ++count;
    }
    return currentValue = static_cast<float>(count);
}

// Holds a pointer to the sample's bytes, not a copy, so the sample must outlive this channel.
EncoderHostCalls::EncoderHostCalls(const OscSample* message)
    : bytes_(message->bytes.data()), size_(static_cast<std::int32_t>(message->bytes.size())) {
    SetChildCreationCount(0);
    frame::DefineSlots(*this, Packetsmith::definition);
}

float EncoderHostCalls::GetFloat() noexcept {
    A3d_TextChannel* address = static_cast<A3d_TextChannel*>(GetChild(Packetsmith::addressSlot));
    if (!address) return -1.0f;
    const char* pattern = address->GetText();
    benchmark::DoNotOptimize(pattern);
    // Arguments begin at overall index 2: with five children there are three, at indices 2, 3 and
    // 4. With two children or fewer the loop does not run.
    const int count = GetChildCount() - 2;
    for (int n = 0; n < count; ++n) {
        A3d_Channel* argument = GetChildFromLinkPosition(Packetsmith::argumentSlot, n);
        if (!argument) continue;
        const char* name = argument->GetChannelName();
        benchmark::DoNotOptimize(name);
        A3d_Channel* indexed = GetChild(n + 2);
        if (!indexed) continue;
        ChannelType type = indexed->GetChannelType();
        benchmark::DoNotOptimize(type);
        // The child at the overall index is asked once more, to know the kind is this one's.
        if (GetChild(n + 2) != argument) continue;
        // The cast is not guarded by the type read above, so the argument children must be float
        // channels.
        benchmark::DoNotOptimize(static_cast<Aco_FloatChannel*>(argument)->GetFloat());
    }
    if (A3d_BufferChannel* buffer = static_cast<A3d_BufferChannel*>(GetChild(Packetsmith::bufferSlot)))
        buffer->SetData(bytes_, size_);
    benchmark::DoNotOptimize(GetChildFromLinkPosition(Packetsmith::typeTagSlot, 0));
    return currentValue = static_cast<float>(size_);
}

}  // namespace bench
