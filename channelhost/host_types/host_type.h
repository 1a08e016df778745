#pragma once
#include <cstdint>
#include <string>

#include <a3d/sdk.h>

#include "channelhost/graph.h"
#include "channelhost/json_fields.h"

// What making a channel of a host type takes: every host type's factory (its registry entry's
// `make`) is given the channel's fields and the graph it joins.
namespace channelhost {

class TraceOutput;

struct HostTypeInput {
    // The channel's name, as the file gives it.
    const std::string& name;
    // Its fields; a field that is wrong is a problem through them, and the channel is made all
    // the same, so that its links are checked too.
    FieldReader& fields;
    // The graph it joins, which keeps what happens between and after frames (a stepping Value,
    // a Texture's picture file). The loader adds the channel itself.
    Graph& graph;
    // Where a Trace's lines go.
    TraceOutput& traceOutput;
    // The pixels of the graph's Textures made so far.
    std::int64_t& texturePixels;
};

// The placeholder name that goes with anyTypeGuid in the host types' slots.
inline constexpr const char* anyTypeName = "Any";

}  // namespace channelhost
