#include "channelhost/graph_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "channelhost/evaluation.h"
#include "channelhost/failures.h"
#include "channelhost/frame_rate.h"
#include "channelhost/graph_loader.h"
#include "channelhost/graph_picture.h"
#include "channelhost/lifecycle.h"
#include "channelhost/output.h"
#include "channelhost/plugin_catalog.h"
#include "channelhost/runner.h"
#include "channelhost/stop_signals.h"
#include "channelhost/text_format.h"

namespace channelhost {

namespace {

// Every line channelhost writes to stderr begins so.
constexpr const char* problemPrefix = "channelhost: ";

// After a stop, the shutdown's own lines must not wait for a consumer that stopped reading:
// what does not fit into the pipe is dropped.
void StopWaitingForOutput(std::FILE* out) {
    int fd = ::fileno(out);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A run's sink lines go to the output and to the failure report, which takes a channel's own
// words for its failure from them.
struct RunSinks {
    OutputWriter* output;
    FailureReport* failures;
    static void Handler(void* context, const host::DebugLine& line) {
        auto* sinks = static_cast<RunSinks*>(context);
        sinks->failures->SinkLine(line);
        sinks->output->SinkLine(line);
    }
};

class ScopedEvaluationObserver {
public:
    ScopedEvaluationObserver(EvaluationObserver observer, void* context) { SetEvaluationObserver(observer, context); }
    ~ScopedEvaluationObserver() { SetEvaluationObserver(nullptr, nullptr); }
    ScopedEvaluationObserver(const ScopedEvaluationObserver&) = delete;
    ScopedEvaluationObserver& operator=(const ScopedEvaluationObserver&) = delete;
};

// A problem line quotes what it names as JSON does, but a plug-in's type name, a slot's
// description or a file's path may come as they are: no control character reaches the terminal.
void Report(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) std::fprintf(stderr, "%s%s\n", problemPrefix, Printable(p).c_str());
}

// The plug-ins and the graph, loaded with every sink line kept back: a graph that does not load
// prints only its problems, and a check prints nothing of the channels at all.
struct Loaded {
    PluginCatalog catalog;
    SinkRecorder recorder;
    std::unique_ptr<Graph> graph;
    std::vector<std::string> problems;
};

void Load(Loaded& loaded, const std::string& graphPath, const std::string& pluginFolder,
          const std::vector<std::string>& settings, TraceOutput* traceOutput) {
    loaded.catalog.Load(ResolvePluginFolder(pluginFolder), loaded.problems);
    for (const std::string& note : loaded.catalog.Notes()) std::fprintf(stderr, "%s%s\n", problemPrefix, Printable(note).c_str());
    ScopedSinkHandler recording(SinkRecorder::Handler, &loaded.recorder);
    LoadContext context;
    context.plugins = &loaded.catalog;
    context.traceOutput = traceOutput;
    context.settings = settings;
    loaded.graph = LoadGraphFile(graphPath, context, loaded.problems);
    if (!loaded.problems.empty()) loaded.graph.reset();
}

}  // namespace

int RunCommand(const RunOptions& options) {
    // Lines written during a frame stay in memory until the loop flushes them at the frame's
    // end, so that an evaluation never waits for a terminal or a pipe.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    OutputWriter output(stdout, options.quiet);
    Loaded loaded;
    Load(loaded, options.graphPath, options.pluginFolder, options.settings, &output);
    if (!loaded.graph) {
        Report(loaded.problems);
        return exitBadInput;
    }
    Graph& graph = *loaded.graph;
    Report(graph.warnings);

    RunSettings settings;
    settings.frames = options.frames.value_or(graph.frames.value_or(0));
    settings.rate = options.rate.value_or(graph.rate.value_or(defaultRate));
    settings.status = options.status;

    // Until the end: the shutdown writes lines too, and a closed stdout must not kill it.
    StopSignals signals;
    FailureReport failures(stderr);
    failures.Reserve(graph.Channels().size());
    RunSinks sinks{&output, &failures};
    ScopedSinkHandler printing(RunSinks::Handler, &sinks);
    ScopedEvaluationObserver observing(FailureReport::Observer, &failures);
    // A graph whose readers all stopped listening hears nothing more: it ends, as oscdump does.
    struct Hearing {
        const Graph* graph;
        const FailureReport* failures;
        static bool Deaf(void* context) {
            const auto* h = static_cast<const Hearing*>(context);
            if (h->graph->listeners.empty()) return false;
            for (const A3d_Channel* reader : h->graph->listeners)
                if (!h->failures->Down(*reader)) return false;
            return true;
        }
    } hearing{&graph, &failures};
    settings.deaf = Hearing::Deaf;
    settings.deafContext = &hearing;
    loaded.recorder.ReplayTo(output);
    // What a host calls once a graph is linked and before its first frame, in file order.
    for (const auto& channel : graph.Channels()) channel.instance->OneTimeInitialize();
    RunEnd end = RunFrames(graph, settings, output, StopSignals::Flag());
    // A stop may have interrupted a write that waited for the consumer: the run ends all the
    // same, and a consumer that took nothing more is no failure of the run.
    const bool stopped = StopSignals::Requested();
    if (stopped) {
        StopWaitingForOutput(stdout);
        output.ForgiveInterruptedWrites();
    }

    std::vector<std::string> problems;
    bool written = graph.WritePictures(problems);
    graph.DestroyChannels();
    bool flushed = output.Flush();
    Report(problems);
    if ((end == RunEnd::OutputFailed && !stopped) || !flushed) {
        std::fprintf(stderr, "%scannot write the output: %s\n", problemPrefix, std::strerror(output.Error()));
        return exitFailed;
    }
    // A reader that stopped listening heard nothing for the rest of the run, and nothing
    // retries: the run did not do what the graph says, which its exit code tells a script.
    const std::vector<std::string>& down = failures.ReadersDown();
    if (!down.empty()) {
        std::string names;
        for (const std::string& d : down) names += (names.empty() ? "" : ", ") + d;
        std::fprintf(stderr, "%sthe run ends with %s not listening (its failure is above); exit code 1\n", problemPrefix,
                     Printable(names).c_str());
        return exitFailed;
    }
    return written ? exitRan : exitFailed;
}

int CheckCommand(const std::string& graphPath, const std::string& pluginFolder,
                 const std::vector<std::string>& settings, const CheckOptions& options) {
    Loaded loaded;
    Load(loaded, graphPath, pluginFolder, settings, nullptr);
    if (!loaded.graph) {
        Report(loaded.problems);
        return exitBadInput;
    }
    Report(loaded.graph->warnings);
    const std::string picture = options.dot ? GraphDot(*loaded.graph, std::filesystem::path(graphPath).stem().string()) : "";
    std::string run;
    for (A3d_Channel* c : loaded.graph->run) run += (run.empty() ? "" : ", ") + std::string(c->GetChannelName());
    std::size_t count = loaded.graph->Channels().size();
    bool lived = true;
    if (options.lifecycle) {
        lived = RunLifecycle(*loaded.graph, loaded.catalog, std::cout);
        std::cout.flush();
    }
    {
        ScopedSinkHandler recording(SinkRecorder::Handler, &loaded.recorder);
        loaded.graph.reset();
    }
    if (options.dot)
        std::fputs(picture.c_str(), stdout);
    else
        std::printf("%s: ok, %zu channel%s, each frame runs: %s\n", Printable(graphPath).c_str(), count,
                    count == 1 ? "" : "s", run.empty() ? "nothing" : Printable(run).c_str());
    if (!lived) {
        std::fprintf(stderr, "%sa step of a plug-in channel's life failed (the FAILED lines above)\n", problemPrefix);
        return exitFailed;
    }
    return exitRan;
}

}  // namespace channelhost
