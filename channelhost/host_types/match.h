#pragma once
#include <string>

#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

namespace channelhost {

const ChannelType& MatchChannelType();

// Match: a value channel that answers 1 when the text of its Text child, an OSC address, matches
// the address pattern it was made with (see address_match.h), else 0 (no text included).
class Match : public Aco_FloatChannel {
public:
    explicit Match(std::string pattern);
    float GetFloat() noexcept override;

    // A Match from a graph file's field "pattern", which it must have.
    static A3d_Channel* Make(HostTypeInput& input);

private:
    std::string pattern_;
};

}  // namespace channelhost
