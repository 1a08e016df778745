/*
 * Evaluates a condition channel, then at most one of two branch channels, and passes the
 * condition's own value on as its answer. Make turns a graph file's comparison text into the
 * Condition that the constructor stores, and GetFloat tests with it. The branch's value is
 * dropped, so a branch matters for its effects alone.
 */
#include "channelhost/host_types/if.h"

#include <optional>
#include <string>

#include "channelhost/evaluation.h"
#include "host/channel_ops.h"
#include "host/type_records.h"

namespace channelhost {

namespace {
constexpr GUID ifTypeGuid{0x08332ABA, 0xF5BC, 0x4A86, {0xBB, 0x55, 0x28, 0x8D, 0x35, 0x9C, 0x52, 0x3F}};
}  // namespace

const ChannelType& IfChannelType() {
    static const ChannelType t = host::MakeHostType("If", ifTypeGuid, valueTypeGuid);
    return t;
}

If::If(Condition test) : test_(test) {
    SetChannelInterfaceType(IfChannelType());
    SetChannelName("If");
    host::DefineHostSlot(*this, conditionSlot, false, "Value", valueTypeGuid, "condition");
    host::DefineHostSlot(*this, thenSlot, false, anyTypeName, anyTypeGuid, "evaluated when the test holds");
    host::DefineHostSlot(*this, elseSlot, false, anyTypeName, anyTypeGuid, "evaluated when the test does not hold");
}

A3d_Channel* If::Make(HostTypeInput& input) {
    // Keeps its default when the field is absent or wrong, and the If is made with that.
    Condition test;
    if (const Json* text = input.fields.Find("test")) {
        std::string problem = "must be a comparison and a number, such as \"> 0\", not " + Describe(*text);
        std::optional<Condition> parsed;
        if (text->is_string()) parsed = Condition::Parse(text->get_ref<const std::string&>(), problem);
        if (parsed)
            test = *parsed;
        else
            input.fields.Problems().Add(input.fields.Where("test"), problem);
    }
    return new If(test);
}

float If::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    float condition = 0.0f;
    if (A3d_Channel* c = GetChildFromLinkPosition(conditionSlot, 0)) EvaluateChannel(*c, condition);
    // With the test "> 0", a condition of -1 picks elseSlot; with nothing linked there the branch
    // is null, nothing more runs, and the answer is still -1.
    A3d_Channel* branch = GetChildFromLinkPosition(test_.Holds(condition) ? thenSlot : elseSlot, 0);
    float ignored = 0.0f;
    if (branch) EvaluateChannel(*branch, ignored);
    currentValue = condition;
    return condition;
}

}  // namespace channelhost
