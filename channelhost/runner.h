#pragma once
#include <csignal>
#include <cstdint>

#include "channelhost/graph.h"
#include "channelhost/output.h"

namespace channelhost {

struct RunSettings {
    // Frames to run; 0 runs until stopped.
    std::uint64_t frames = 0;
    // Frames per second; 0 runs them as fast as possible.
    double rate = 0.0;
    // Print "status NAME: VALUE" after each frame for each value channel that runs.
    bool status = false;
    // Asked after each frame whether the graph can hear nothing more (every reader it needs has
    // stopped listening), which ends the run; null for never.
    bool (*deaf)(void* context) = nullptr;
    void* deafContext = nullptr;
};

enum class RunEnd { Completed, Stopped, OutputFailed, Deaf };

// Runs `graph` frame by frame: advances the host's frame count, evaluates the run list in order
// (a value channel through GetFloat, any other through CallChannel), prints the status lines,
// steps the stepping values and flushes the output. Checks `stop` before every frame, at every
// evaluation (EvaluateChannel evaluates nothing once it is set, so a frame ends at its next
// evaluation, also deep in nested Drains) and when it wakes from the wait for the next frame: a
// paced frame sleeps once to its deadline, and a stop signal (StopSignals) cuts that sleep short.
// Allocates nothing per frame once the first frame has sized the output's buffers.
RunEnd RunFrames(Graph& graph, const RunSettings& settings, OutputWriter& output, const volatile std::sig_atomic_t& stop);

}  // namespace channelhost
