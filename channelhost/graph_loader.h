#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "channelhost/graph.h"
#include "channelhost/host_types/trace.h"
#include "channelhost/plugin_catalog.h"

// The graph loader: a JSON graph file in, a linked Graph or a list of problems out. It never
// evaluates a channel; it constructs them (a plug-in through its InitDLL) to learn their slots,
// and links children through the host, which refuses a child the slot's definition does not
// accept. Any text may come in: every problem becomes one line, nothing throws out of it.
namespace channelhost {

struct LoadContext {
    // The plug-in types a graph may use.
    const PluginCatalog* plugins = nullptr;
    // Where the graph's Trace channels write.
    TraceOutput* traceOutput = nullptr;
    // Names the graph in problem lines, usually the file's path.
    std::string source = "graph";
    // The graph's own file, when it came from one: no Texture may write its picture there.
    std::string graphFile;
    // "NAME=VALUE" each: the host Value or Text NAME starts with VALUE instead of what the file
    // says, checked as the file's own field would be.
    std::vector<std::string> settings;
};

// Every problem found, one line each: "SOURCE: channel "NAME", field "FIELD": WHAT". Null when
// there was any problem; the channels constructed on the way are destroyed again.
std::unique_ptr<Graph> LoadGraph(std::string_view text, const LoadContext& context, std::vector<std::string>& problems);

// Reads the file at `path` (its path is the source of the problem lines) and loads it.
std::unique_ptr<Graph> LoadGraphFile(const std::string& path, const LoadContext& context,
                                     std::vector<std::string>& problems);

// The deepest nesting of evaluations a graph may have: a deeper chain of channels that
// evaluate their children would risk the stack.
inline constexpr int maxEvaluationDepth = 100;

// The most evaluations one frame may make before `check` and `run` warn: a million reader
// polls with nothing waiting take over half a second.
inline constexpr double maxEvaluationsPerFrame = 1e6;

// What one step of the address matcher is taken to cost when `check` weighs what routing one
// datagram may take: bench_route's route/steps measures 0.4 ns on a 2020s server core, and a
// slower machine takes longer.
inline constexpr double matcherNanosecondsPerStep = 1.0;

}  // namespace channelhost
