#pragma once
#include <string>

#include "channelhost/graph.h"

// A loaded graph as a picture: Graphviz's DOT language, for `channelhost check --dot`. Every
// channel is a node with its name and type; every link an arrow in the direction its data flows
// (a child the channel reads points at it, one it writes or runs is pointed at), labelled with
// the slot's number and the plug-in's own words for it. The channels a frame runs are drawn bold
// and numbered in their order. The same graph gives the same text, so pictures can be kept in
// step with their graphs by comparing it.
namespace channelhost {

std::string GraphDot(const Graph& graph, const std::string& title);

}  // namespace channelhost
