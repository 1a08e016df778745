#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The run and check commands of channelhost, apart from the parsing of the command line.
namespace channelhost {

// Exit codes: the command ran, the input was bad (graph file, plug-ins, command line), or
// anything else went wrong.
inline constexpr int exitRan = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitBadInput = 2;

// Frames per second when neither the command line nor the graph says.
inline constexpr double defaultRate = 60.0;
// The slowest rate: one frame in about 31 years. The period of a slower one would overflow the
// clock's count of nanoseconds.
inline constexpr double minRate = 1e-9;

// Why `rate` frames per second cannot run, or an empty text when it can: 0 (as fast as
// possible), or a finite number from minRate up.
std::string RateProblem(double rate);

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
// when there is none.
int CheckCommand(const std::string& graphPath, const std::string& pluginFolder,
                 const std::vector<std::string>& settings);

}  // namespace channelhost
