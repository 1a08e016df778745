/*
 * Answers a linked channel's value as value * factor + offset: Make reads both numbers, the
 * constructor defines the input slot, and GetFloat evaluates the child and keeps the result in
 * currentValue.
 */
#include "channelhost/host_types/scale.h"

#include "channelhost/evaluation.h"
#include "host/channel_ops.h"
#include "host/type_records.h"

namespace channelhost {

namespace {
constexpr GUID scaleTypeGuid{0x5C41E0B7, 0x2D6F, 0x4B1A, {0x9E, 0x33, 0x61, 0x0A, 0xC4, 0x58, 0x7D, 0x92}};
}  // namespace

const ChannelType& ScaleChannelType() {
    static const ChannelType t = host::MakeHostType("Scale", scaleTypeGuid, valueTypeGuid);
    return t;
}

Scale::Scale(float factor, float offset) : factor_(factor), offset_(offset) {
    SetChannelInterfaceType(ScaleChannelType());
    SetChannelName("Scale");
    host::DefineHostSlot(*this, inputSlot, false, "Value", valueTypeGuid, "scaled");
}

A3d_Channel* Scale::Make(HostTypeInput& input) {
    float factor = 1.0f;
    float offset = 0.0f;
    // Float writes only when the field holds a usable number, so an absent or refused field leaves
    // the default set above.
    input.fields.Float("factor", factor);
    input.fields.Float("offset", offset);
    return new Scale(factor, offset);
}

float Scale::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    // With no child linked this stays 0, so the answer is the offset alone.
    float value = 0.0f;
    if (A3d_Channel* c = GetChildFromLinkPosition(inputSlot, 0)) EvaluateChannel(*c, value);
    currentValue = value * factor_ + offset_;
    return currentValue;
}

}  // namespace channelhost
