/*
 * Empties a reader within one call by evaluating it until it takes no datagram or the bound is
 * reached, and answers the count. GetFloat finds the linked channels once and loops over TakeOne,
 * which evaluates the child, then perhaps the handler, then ends the datagram. The arrival Value
 * is shared with the child, whose write to it signals a datagram.
 */
#include "channelhost/host_types/drain.h"

#include <cmath>
#include <limits>

#include "channelhost/evaluation.h"
#include "host/channel_ops.h"
#include "host/type_records.h"

namespace channelhost {

namespace {
constexpr GUID drainTypeGuid{0x5E0C41B7, 0x2A93, 0x4D6F, {0x9B, 0x1E, 0x07, 0xC4, 0x6A, 0xD2, 0x38, 0x51}};
}  // namespace

const ChannelType& DrainChannelType() {
    static const ChannelType t = host::MakeHostType("Drain", drainTypeGuid, valueTypeGuid);
    return t;
}

Drain::Drain(std::int32_t max) : max_(max) {
    SetChannelInterfaceType(DrainChannelType());
    SetChannelName("Drain");
    host::DefineHostSlot(*this, bodySlot, false, "Value", valueTypeGuid, "evaluated while it takes datagrams");
    host::DefineHostSlot(*this, handlerSlot, false, anyTypeName, anyTypeGuid,
                         "evaluated for each datagram taken that holds something");
    host::DefineHostSlot(*this, arrivalSlot, false, "Value", valueTypeGuid,
                         "written by the reader for every datagram (its sender port)");
}

A3d_Channel* Drain::Make(HostTypeInput& input) {
    // Stands when the file gives no "max".
    std::int64_t max = defaultMax;
    if (const Json* bound = input.fields.Find("max"))
        ReadInteger(*bound, input.fields.Where("max"), 1, largestMax, input.fields.Problems(), max);
    return new Drain(static_cast<std::int32_t>(max));
}

bool Drain::TakeOne(A3d_Channel& child, A3d_Channel* handler, Aco_FloatChannel* arrival) {
    // Through EvaluateChannel, so that a failure is reported as anywhere.
    float value = 0.0f;
    bool took = false;
    if (!arrival) {
        took = EvaluateChannel(child, value) && value > 0.0f;  // NaN is no datagram either
    } else {
        // The qualified call skips any override, so the stored value is read without evaluating
        // the channel.
        const float before = arrival->Aco_FloatChannel::GetFloat();
        arrival->SetFloat(std::numeric_limits<float>::quiet_NaN());
        EvaluateChannel(child, value);
        took = !std::isnan(arrival->Aco_FloatChannel::GetFloat());
        // If 9000 was stored and the poll was empty, 9000 returns, so other channels don't read
        // NaN.
        if (!took) arrival->SetFloat(before);
    }
    // A datagram that holds nothing, or that the reader dropped or failed on, is no message.
    float ignored = 0.0f;
    // With an arrival Value, a datagram answered with 0 counts as taken but skips the handler.
    if (took && handler && value > 0.0f) EvaluateChannel(*handler, ignored);
    // Comes after the handler, so deferred work sees what the handler did.
    FinishDatagram();
    return took;
}

float Drain::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    // Three waiting datagrams take four evaluations, the last finding nothing, and give 3; with
    // `max_` 3 the fourth is not made. Without a child the answer is 0.
    std::int32_t taken = 0;
    if (A3d_Channel* child = GetChildFromLinkPosition(bodySlot, 0)) {
        Aco_FloatChannel* arrival = A3d_As<Aco_FloatChannel>(GetChildFromLinkPosition(arrivalSlot, 0));
        A3d_Channel* handler = GetChildFromLinkPosition(handlerSlot, 0);
        while (taken < max_ && TakeOne(*child, handler, arrival)) ++taken;
    }
    currentValue = static_cast<float>(taken);
    return currentValue;
}

}  // namespace channelhost
