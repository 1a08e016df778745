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

// How a host type links the channels that fields of its own name, beyond what a field's slot in
// the registry can say (Route's table of routes): given to its registry entry's `link` once every
// channel of the file is made and the children and naming fields are linked.
class FieldLinker {
public:
    virtual ~FieldLinker() = default;
    // The channel's object in the file, and the channel made from it.
    virtual const Json& Definition() const = 0;
    virtual A3d_Channel& Channel() const = 0;
    // Links the channel that `name` names (a JSON text) at `slot`, checked by the host as any
    // child is; `evaluated`: the channel evaluates what it is linked to there, which the loader
    // then follows for loops and depth. The channel linked, or null with a problem at `where`.
    virtual A3d_Channel* Link(std::int32_t slot, const Json& name, const std::string& where, bool evaluated) = 0;
    // A problem of the file, and a warning of what it will do that it seems not to mean.
    virtual void Problem(const std::string& where, const std::string& what) = 0;
    virtual void Warning(const std::string& where, const std::string& what) = 0;
    // "LABEL, field "FIELD"".
    virtual std::string Where(const std::string& field) const = 0;
};

// The placeholder name that goes with anyTypeGuid in the host types' slots.
inline constexpr const char* anyTypeName = "Any";

}  // namespace channelhost
