#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "channelhost/json_fields.h"
#include "channelhost/problems.h"

// A plug-in slot given a value instead of a channel's name: "children": {"1": 8000, "2": "buffer"}
// stands for a Value of its own holding 8000 at slot 1 and one holding the mode called "buffer"
// (6) at slot 2. Each such literal becomes a host channel of the file, named after where it
// stands: "catch.1" for an ordinary slot, "build.2.0" for the first of a repeating slot's list,
// so that --set, problem lines and pictures name it like any other channel.
//
// What a literal is, where a name could stand:
//   - a number: a Value holding it;
//   - on a slot that takes a mode (Portcatch's, Portfling's and Harkport's slot 2), the name of
//     one of its modes, as the reference gives them ("buffer", "OSC"; any case), when no
//     channel has that name: a Value holding the mode's number;
//   - {"text": "..."} (or null for no text): a Text holding it;
//   - in Packetsmith's argument slot, {"i": N} or {"f": N}: a Value sent as an int32 or a
//     float32. A Value's name decides which there, so such a Value's name begins with the tag
//     asked for, put in front where the slot's name would say the other ("i.build.2.1"); a bare
//     number there is a float32.
// A text that names a channel is that channel, as in every graph before.
namespace channelhost {

// Rewrites `root` (a parsed graph file) so that each literal child of a plug-in channel becomes
// a channel object of its own, added behind the file's channels, and its place in "children"
// that channel's name. One problem for each literal that is none of the above, or whose name
// is taken by a channel of the file. Anything else the loader reports itself; leaves it alone.
void ExpandLiteralChildren(Json& root, ProblemList& problems);

// Whether `name` is the name a literal at `slot` of the channel `parent` gets: "catch.1" for an
// ordinary slot, "build.2.0" for the entry `index` of a repeating slot's list (-1 for an
// ordinary slot), with the tag in front for a Packetsmith argument ("i.build.2.1").
bool IsLiteralName(std::string_view name, std::string_view parent, std::int32_t slot, std::int32_t index);

}  // namespace channelhost
