#pragma once
// What both decoders do first: take the packet their input Buffer holds into an area of their
// own, refusing a missing Buffer and a size the wire format rules out. What differs between
// them, the lines they write, is an IntakeLines value; what a refusal stores is the caller's.
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "osc/wire_format.h"

namespace decoders {

// The lines of one decoder's intake.
struct IntakeLines {
    const char* bufferMissing;
    const char* bufferTooLarge;  // followed by the largest size taken
    const char* bufferUnderflow;
};

using PacketArea = oscwire::ZeroTailArea<oscwire::maxPacketSize>;

// The size of the packet now in `area`, or -1 when there is none: `buffer` is missing, or its
// size is above the largest packet or below the smallest message (the area is then all zero).
// Each refusal writes its line to `channel`'s debug sink.
inline std::int32_t TakePacket(A3d_Channel& channel, const frame::BufferChild& buffer, PacketArea& area,
                               const IntakeLines& lines) {
    if (!buffer) {
        channel.debugSink(lines.bufferMissing);
        return -1;
    }
    const std::int32_t size = buffer.Size();
    if (size > static_cast<std::int32_t>(oscwire::maxPacketSize)) {
        area.Clear();
        channel.debugSink(lines.bufferTooLarge, static_cast<std::int32_t>(oscwire::maxPacketSize));
        return -1;
    }
    if (size < static_cast<std::int32_t>(oscwire::minPacketSize)) {
        area.Clear();
        channel.debugSink(lines.bufferUnderflow);
        return -1;
    }
    area.Fill(buffer.Data(), static_cast<std::size_t>(size));
    return size;
}

}  // namespace decoders
