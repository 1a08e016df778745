#pragma once
#include <cstddef>
#include <vector>

// Which channels of a graph evaluate which: a channel that evaluates itself, directly or
// through others, would recurse without end, and a very deep chain would exhaust the stack.
// A pure function of the graph's shape, so that it is tested without any channel.
namespace channelhost {

// The most channels a loop's finding names: a graph may hold thousands of loops thousands of
// channels long, and naming each whole would take memory and time in the square of the graph.
inline constexpr std::size_t maxLoopNamed = 20;

struct EvaluationFinding {
    enum class Kind { Loop, TooDeep };
    Kind kind;
    // Loop: the channel reached again; TooDeep: the first channel found to head a chain deeper
    // than allowed.
    std::size_t node;
    // Loop: the channels of the loop, from `node` round to `node` again; of a loop through more
    // than maxLoopNamed channels, only the first maxLoopNamed of them.
    std::vector<std::size_t> loop;
    // Loop: the number of channels the loop goes through, `node` counted once.
    std::size_t loopLength = 0;
};

// `evaluates[n]` lists the channels that channel n evaluates. Every loop is reported once when
// the walk meets it; a chain deeper than `maxDepth` channels once for the whole graph.
// Iterative, since the file decides how deep it goes.
std::vector<EvaluationFinding> CheckEvaluationPaths(const std::vector<std::vector<std::size_t>>& evaluates,
                                                    int maxDepth);

// The most evaluations that one evaluation of each channel may make, its own included: 1, plus
// `repeats[n]` times the most of each channel it evaluates. For a graph without loops (checked
// first); a channel reached by several paths counts on each. Iterative, as above.
std::vector<double> WorstEvaluations(const std::vector<std::vector<std::size_t>>& evaluates,
                                     const std::vector<double>& repeats);

}  // namespace channelhost
