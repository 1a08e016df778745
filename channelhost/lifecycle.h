#pragma once
#include <iosfwd>

#include "channelhost/graph.h"
#include "channelhost/plugin_catalog.h"

namespace channelhost {

// The whole life of each plug-in channel of a loaded graph, as a host may run it: a new
// instance made, the one-time initialization and an event, the graph's channel copied and
// assigned (through the copy constructor and assignment its library exports), saved and loaded
// into a new instance, its dependencies registered, and every instance made ended. Each step is
// one line on `out`, with the lines the channel writes on its sinks meanwhile below it. True
// when every step of every channel did what the host asks of it.
bool RunLifecycle(const Graph& graph, const PluginCatalog& catalog, std::ostream& out);

}  // namespace channelhost
