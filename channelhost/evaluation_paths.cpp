/*
 * Two depth-first walks over a graph given as lists, where evaluates[n] holds the indexes of the
 * channels that n evaluates. The first finds loops and chains that are too deep, the second adds
 * up how many evaluations one evaluation of each channel can cause. Both keep their path in a
 * vector instead of recursing, so a long chain does not use up the call stack. The second walk
 * needs a graph without loops, so the first has to come before it.
 */
#include "channelhost/evaluation_paths.h"

#include <algorithm>

namespace channelhost {

std::vector<EvaluationFinding> CheckEvaluationPaths(const std::vector<std::vector<std::size_t>>& evaluates,
                                                    int maxDepth) {
    enum : char { unseen, onPath, done };
    std::vector<EvaluationFinding> findings;
    std::vector<char> state(evaluates.size(), unseen);
    // The number of channels on the longest chain down from each one, itself included: 1 for a
    // channel that evaluates nothing.
    std::vector<int> depth(evaluates.size(), 1);
    // Of a channel on the path: its place there.
    std::vector<std::size_t> place(evaluates.size(), 0);
    bool tooDeepReported = false;
    struct Step {
        std::size_t node;
        std::size_t next;
    };
    std::vector<Step> path;
    for (std::size_t start = 0; start < evaluates.size(); ++start) {
        if (state[start] != unseen) continue;
        path.push_back({start, 0});
        state[start] = onPath;
        place[start] = 0;
        while (!path.empty()) {
            Step& top = path.back();
            const std::vector<std::size_t>& next = evaluates[top.node];
            if (top.next < next.size()) {
                std::size_t child = next[top.next++];
                if (state[child] == unseen) {
                    state[child] = onPath;
                    place[child] = path.size();
                    path.push_back({child, 0});
                } else if (state[child] == onPath) {
                    // The loop runs from the child's place to the end of the path. With path A, B,
                    // C and C evaluating B, the place is 1, the length 3 - 1 = 2, and the names
                    // are B, C, B. A loop longer than maxLoopNamed gets only its first names,
                    // without the closing one.
                    EvaluationFinding loop{EvaluationFinding::Kind::Loop, child, {}, path.size() - place[child]};
                    const std::size_t named = std::min(loop.loopLength, maxLoopNamed);
                    for (std::size_t i = 0; i < named; ++i) loop.loop.push_back(path[place[child] + i].node);
                    if (loop.loopLength <= maxLoopNamed) loop.loop.push_back(child);
                    findings.push_back(std::move(loop));
                } else {
                    depth[top.node] = std::max(depth[top.node], depth[child] + 1);
                }
                continue;
            }
            // Copied out first, because pop_back ends the life of what `top` refers to.
            std::size_t finished = top.node;
            state[finished] = done;
            path.pop_back();
            if (!path.empty()) depth[path.back().node] = std::max(depth[path.back().node], depth[finished] + 1);
            // Children finish before their parents, so the channel named is the first whose chain
            // passes the limit. Those above it would be too deep as well and are not reported.
            if (depth[finished] > maxDepth && !tooDeepReported) {
                tooDeepReported = true;
                findings.push_back({EvaluationFinding::Kind::TooDeep, finished, {}});
            }
        }
    }
    return findings;
}

std::vector<double> WorstEvaluations(const std::vector<std::vector<std::size_t>>& evaluates,
                                     const std::vector<double>& repeats) {
    std::vector<double> worst(evaluates.size(), 0.0);
    std::vector<char> known(evaluates.size(), 0);
    struct Step {
        std::size_t node;
        std::size_t next;
    };
    std::vector<Step> path;
    for (std::size_t start = 0; start < evaluates.size(); ++start) {
        if (known[start]) continue;
        path.push_back({start, 0});
        while (!path.empty()) {
            Step& top = path.back();
            const std::vector<std::size_t>& next = evaluates[top.node];
            if (top.next < next.size()) {
                std::size_t child = next[top.next++];
                // On a loop this would push channels without end, as nothing on it becomes known.
                if (!known[child]) path.push_back({child, 0});
                continue;
            }
            double sum = 0.0;
            for (std::size_t child : next) sum += worst[child];
            const double times = top.node < repeats.size() ? repeats[top.node] : 1.0;
            // One for the channel itself, plus its children's totals for each repeat. A channel
            // that repeats 10 times over two leaves costs 1 + 10 * 2 = 21. A child listed twice
            // counts twice, and a channel beyond the end of `repeats` counts as repeating once.
            worst[top.node] = 1.0 + times * sum;
            known[top.node] = 1;
            path.pop_back();
        }
    }
    return worst;
}

}  // namespace channelhost
