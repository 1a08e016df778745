#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The commands of channelhost that take a graph file, run and check, apart from the parsing of
// the command line; the OSC tools' commands are tools/tool_commands.cpp.
namespace channelhost {

// Exit codes: the command ran, the input was bad (graph file, plug-ins, command line), or
// anything else went wrong.
inline constexpr int exitRan = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitBadInput = 2;

struct RunOptions {
    std::string graphPath;
    std::string pluginFolder;  // empty: the usual search (ResolvePluginFolder)
    std::optional<std::uint64_t> frames;
    std::optional<double> rate;
    std::vector<std::string> settings;  // --set NAME=VALUE
    bool status = false;
    bool quiet = false;
};

// Loads the graph and runs it until its frames are done or SIGINT/SIGTERM arrives; then writes
// its textures and destroys every channel. Problems go to stderr, one line each.
int RunCommand(const RunOptions& options);

// Loads and links the graph without evaluating it, reports every problem, and prints one line
// when there is none, or with `dot` the graph as a Graphviz picture (graph_picture.h) in its
// place. With `lifecycle`, then runs the whole life of each plug-in channel of it
// (channelhost/lifecycle.h), exitFailed when a step failed; the two do not go together, as both
// write to stdout.
struct CheckOptions {
    bool lifecycle = false;
    bool dot = false;
};
int CheckCommand(const std::string& graphPath, const std::string& pluginFolder,
                 const std::vector<std::string>& settings, const CheckOptions& options = {});

}  // namespace channelhost
