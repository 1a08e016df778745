#pragma once
#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

namespace channelhost {

const ChannelType& SequenceChannelType();

// Sequence: a value channel that evaluates the channels linked at its repeating slot in turn;
// its value is that of the last value channel among them (0 when there is none). Under the
// host's forced once-per-frame setting a second call in a frame answers the last value.
class Sequence : public Aco_FloatChannel {
public:
    Sequence();
    float GetFloat() noexcept override;

    static A3d_Channel* Make(HostTypeInput& input);
};

}  // namespace channelhost
