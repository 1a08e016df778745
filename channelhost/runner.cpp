#include "channelhost/runner.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "channelhost/frame_rate.h"
#include "channelhost/evaluation.h"
#include "channelhost/stop_signals.h"

namespace channelhost {

namespace {

using Clock = std::chrono::steady_clock;

struct StatusEntry {
    Aco_FloatChannel* channel;
    float value;
};

// The stop flag of the run, read at every evaluation for as long as the run lasts.
class ScopedEvaluationStop {
public:
    explicit ScopedEvaluationStop(const volatile std::sig_atomic_t& stop) { SetEvaluationStop(&stop); }
    ~ScopedEvaluationStop() { SetEvaluationStop(nullptr); }
    ScopedEvaluationStop(const ScopedEvaluationStop&) = delete;
    ScopedEvaluationStop& operator=(const ScopedEvaluationStop&) = delete;
};

}  // namespace

RunEnd RunFrames(Graph& graph, const RunSettings& settings, OutputWriter& output, const volatile std::sig_atomic_t& stop) {
    // Each distinct value channel of the run list gets one status line, in order of first
    // appearance, with what its GetFloat gave last in the frame.
    std::vector<StatusEntry> statuses;
    std::vector<std::size_t> statusOf(graph.run.size(), SIZE_MAX);
    for (std::size_t i = 0; i < graph.run.size(); ++i) {
        Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(graph.run[i]);
        if (!v) continue;
        auto same = std::find_if(statuses.begin(), statuses.end(), [v](const StatusEntry& s) { return s.channel == v; });
        statusOf[i] = static_cast<std::size_t>(same - statuses.begin());
        if (same == statuses.end()) statuses.push_back({v, 0.0f});
    }

    const bool paced = settings.rate > 0.0;
    // The command line and the loader refuse slower rates; the bound keeps the count in range
    // for any caller.
    const double seconds = paced ? 1.0 / std::max(settings.rate, minRate) : 0.0;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point next = Clock::now();
    const ScopedEvaluationStop stopping(stop);

    for (std::uint64_t frame = 0; settings.frames == 0 || frame < settings.frames; ++frame) {
        if (stop) return RunEnd::Stopped;
        host::AdvanceRenderCount();
        for (std::size_t i = 0; i < graph.run.size(); ++i) {
            float value = 0.0f;
            if (EvaluateChannel(*graph.run[i], value) && statusOf[i] != SIZE_MAX) statuses[statusOf[i]].value = value;
            // What a run-list channel took without a Drain is one datagram, handled whole.
            FinishDatagram();
        }
        // A stop during the frame ended it at its next evaluation: what the frame did not
        // finish is not reported as done.
        if (stop) return RunEnd::Stopped;
        if (settings.status)
            for (const StatusEntry& s : statuses) output.StatusLine(s.channel->GetChannelName(), s.value);
        graph.StepValues();
        if (!output.Flush()) return RunEnd::OutputFailed;
        if (settings.deaf && settings.deaf(settings.deafContext)) return RunEnd::Deaf;
        if (paced && (settings.frames == 0 || frame + 1 < settings.frames)) {
            next += period;
            // A frame that overran its time does not make the following ones hurry to catch up.
            if (Clock::now() > next + period) next = Clock::now();
            if (!SleepUntilStop(next, stop)) return RunEnd::Stopped;
        }
    }
    return RunEnd::Completed;
}

}  // namespace channelhost
