#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "channelhost/condition.h"
#include "channelhost/host_types/host_type.h"

namespace channelhost {

const ChannelType& IfChannelType();

// If: a value channel that evaluates its condition (slot 0, a value channel) and tests the
// value against its test ("!= 0" unless set), then evaluates the channel at slot 1 when the
// test holds, else the one at slot 2 if there is one. Its value is the condition's, so an If
// can guard a decoder without hiding the decoder's status.
class If : public Aco_FloatChannel {
public:
    static constexpr std::int32_t conditionSlot = 0;
    static constexpr std::int32_t thenSlot = 1;
    static constexpr std::int32_t elseSlot = 2;

    explicit If(Condition test = {});
    float GetFloat() noexcept override;

    // An If from a graph file's field "test".
    static A3d_Channel* Make(HostTypeInput& input);

private:
    Condition test_;
};

}  // namespace channelhost
