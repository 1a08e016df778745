#include "channelhost/host_types/sequence.h"

#include "channelhost/evaluation.h"
#include "host/channel_ops.h"
#include "host/type_records.h"

namespace channelhost {

namespace {
constexpr GUID sequenceTypeGuid{0x08489802, 0x060B, 0x482D, {0x86, 0x38, 0x72, 0x97, 0x03, 0x0B, 0xC0, 0x74}};
}  // namespace

// A Sequence offers the Value interface, so a Value slot (a decoder slot, a Packetsmith
// argument) takes it like any value channel.
const ChannelType& SequenceChannelType() {
    static const ChannelType t = host::MakeHostType("Sequence", sequenceTypeGuid, valueTypeGuid);
    return t;
}

Sequence::Sequence() {
    SetChannelInterfaceType(SequenceChannelType());
    SetChannelName("Sequence");
    host::DefineHostSlot(*this, 0, true, anyTypeName, anyTypeGuid, "evaluated in turn");
}

A3d_Channel* Sequence::Make(HostTypeInput&) { return new Sequence(); }

float Sequence::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    float last = 0.0f;
    std::int32_t count = host::GetLinkCount(*this, 0);
    for (std::int32_t n = 0; n < count; ++n) {
        A3d_Channel* child = GetChildFromLinkPosition(0, n);
        float value = 0.0f;
        if (child && EvaluateChannel(*child, value)) last = value;
    }
    currentValue = last;
    return last;
}

}  // namespace channelhost
