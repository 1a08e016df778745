/*
 * Builds fixed OSC messages and one bundle with oscpack, keeping each message's encoded bytes
 * beside the values they came from. Make and Bundle3 both encode through Append and compare the
 * result with a size worked out by hand, so a changed sample fails at once. Each sample is built
 * on first use and lives until the program ends, so pointers into it can be kept.
 */
#include "bench/support/osc_samples.h"

#include <osc/OscOutboundPacketStream.h>

#include <stdexcept>

namespace bench {

namespace {

void Append(osc::OutboundPacketStream& stream, const OscSample& sample) {
    stream << osc::BeginMessage(sample.address.c_str());
    std::size_t n = 0;
    std::size_t s = 0;
    // Skips the leading comma. Numbers and strings have their own cursors: ",is" with {5} and
    // {"ab"} writes the int32 5, then "ab". Any tag other than 'f' and 'i' is taken as a string.
    for (char tag : sample.typeTags.substr(1)) {
        if (tag == 'f') stream << sample.numbers[n++];
        else if (tag == 'i') stream << static_cast<osc::int32>(sample.numbers[n++]);
        else stream << sample.strings[s++].c_str();
    }
    stream << osc::EndMessage;
}

OscSample Make(std::string name, std::string address, std::string typeTags, std::vector<float> numbers,
               std::vector<std::string> strings, std::size_t expectedSize) {
    OscSample sample{std::move(name), {}, std::move(address), std::move(typeTags), std::move(numbers),
                     std::move(strings)};
    char buffer[1536];
    osc::OutboundPacketStream stream(buffer, sizeof buffer);
    Append(stream, sample);
    sample.bytes.assign(stream.Data(), stream.Data() + stream.Size());
    // OSC pads strings, terminator included, to a multiple of four. For pos3f that gives 8 bytes
    // of address, 8 of tags and 12 of floats, so 28.
    if (sample.bytes.size() != expectedSize) throw std::logic_error("sample " + sample.name + " has the wrong size");
    return sample;
}

}  // namespace

const OscSample& Pos3f() {
    static const OscSample sample = Make("pos3f", "/pos", ",fff", {1.0f, 2.0f, 0.5f}, {}, 28);
    return sample;
}

const OscSample& XIs() {
    static const OscSample sample = Make("x_is", "/x", ",is", {5.0f}, {"ab"}, 16);
    return sample;
}

const OscSample& Long10() {
    static const OscSample sample =
        Make("long10", "/synth/voice/3/params", ",ffffffffss", {0.25f, 440.0f, -1.5f, 0.75f, 3.0f, 0.125f, 12.5f, -0.5f},
             {"sawtooth lead", "filter sweep up"}, 100);
    return sample;
}

const std::vector<OscSample>& Bundle3Messages() {
    static const std::vector<OscSample> messages = {
        Make("m1", "/voice/1/pos", ",ffffff", {1.0f, 2.0f, 0.5f, 0.0f, -1.0f, 0.25f}, {}, 48),
        Make("m2", "/voice/2/pos", ",ffffff", {3.0f, 4.0f, 1.5f, 1.0f, -2.0f, 0.75f}, {}, 48),
        Make("m3", "/voice/3/name", ",sff", {0.5f, 2.5f}, {"cello part two"}, 48),
    };
    return messages;
}

const std::vector<std::uint8_t>& Bundle3() {
    static const std::vector<std::uint8_t> bytes = [] {
        char buffer[1536];
        osc::OutboundPacketStream stream(buffer, sizeof buffer);
        stream << osc::BeginBundle(osc::TimeTag(1));
        for (const OscSample& message : Bundle3Messages()) Append(stream, message);
        stream << osc::EndBundle;
        std::vector<std::uint8_t> packet(stream.Data(), stream.Data() + stream.Size());
        // The bundle header takes 16 bytes, and each of the three messages 4 for its size and 48
        // for itself: 16 + 3 * 52 = 172.
        if (packet.size() != 172) throw std::logic_error("the bundle sample has the wrong size");
        return packet;
    }();
    return bytes;
}

}  // namespace bench
