#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

namespace channelhost {

const ChannelType& ScaleChannelType();

// Scale: a value channel that evaluates its one child (slot 0, a value channel) and answers its
// value times `factor` plus `offset`: a fader's 0 to 1 made 0 to 100 before it is sent on.
class Scale : public Aco_FloatChannel {
public:
    static constexpr std::int32_t inputSlot = 0;

    Scale(float factor, float offset);
    float GetFloat() noexcept override;

    // A Scale from a graph file's fields "factor" (default 1) and "offset" (default 0).
    static A3d_Channel* Make(HostTypeInput& input);

private:
    float factor_;
    float offset_;
};

}  // namespace channelhost
