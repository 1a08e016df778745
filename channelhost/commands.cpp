#include "channelhost/commands.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "channelhost/graph_loader.h"
#include "channelhost/output.h"
#include "channelhost/plugin_catalog.h"
#include "channelhost/runner.h"

namespace channelhost {

namespace {

// Every line channelhost writes to stderr begins so.
constexpr const char* problemPrefix = "channelhost: ";

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int signal) {
    stopRequested = 1;
    // A second Ctrl-C ends the process at once, should the clean shutdown ever hang.
    std::signal(signal, SIG_DFL);
}

// Catches SIGINT and SIGTERM for as long as it lives; a closed stdout becomes a write error
// that ends the run instead of a signal that kills it.
class StopSignals {
public:
    StopSignals() {
        stopRequested = 0;
        previousInt_ = std::signal(SIGINT, OnStopSignal);
        previousTerm_ = std::signal(SIGTERM, OnStopSignal);
#ifdef SIGPIPE
        previousPipe_ = std::signal(SIGPIPE, SIG_IGN);
#endif
    }
    ~StopSignals() {
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
#ifdef SIGPIPE
        std::signal(SIGPIPE, previousPipe_);
#endif
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    using Handler = void (*)(int);
    Handler previousInt_;
    Handler previousTerm_;
#ifdef SIGPIPE
    Handler previousPipe_;
#endif
};

void Report(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) std::fprintf(stderr, "%s%s\n", problemPrefix, p.c_str());
}

// The plug-ins and the graph, loaded with every sink line kept back: a graph that does not load
// prints only its problems, and a check prints nothing of the channels at all.
struct Loaded {
    PluginCatalog catalog;
    SinkRecorder recorder;
    std::unique_ptr<Graph> graph;
    std::vector<std::string> problems;
};

void Load(Loaded& loaded, const std::string& graphPath, const std::string& pluginFolder, TraceOutput* traceOutput) {
    loaded.catalog.Load(ResolvePluginFolder(pluginFolder), loaded.problems);
    ScopedSinkHandler recording(SinkRecorder::Handler, &loaded.recorder);
    LoadContext context;
    context.plugins = &loaded.catalog;
    context.traceOutput = traceOutput;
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
    Load(loaded, options.graphPath, options.pluginFolder, &output);
    if (!loaded.graph) {
        Report(loaded.problems);
        return exitBadInput;
    }
    Graph& graph = *loaded.graph;

    RunSettings settings;
    settings.frames = options.frames.value_or(graph.frames.value_or(0));
    settings.rate = options.rate.value_or(graph.rate.value_or(defaultRate));
    settings.status = options.status;

    // Until the end: the shutdown writes lines too, and a closed stdout must not kill it.
    StopSignals signals;
    ScopedSinkHandler printing(OutputWriter::Handler, &output);
    loaded.recorder.ReplayTo(output);
    RunEnd end = RunFrames(graph, settings, output, stopRequested);

    std::vector<std::string> problems;
    bool written = graph.WritePictures(problems);
    graph.DestroyChannels();
    bool flushed = output.Flush();
    Report(problems);
    if (end == RunEnd::OutputFailed || !flushed) {
        std::fprintf(stderr, "%scannot write the output: %s\n", problemPrefix, std::strerror(output.Error()));
        return exitFailed;
    }
    return written ? exitRan : exitFailed;
}

int CheckCommand(const std::string& graphPath, const std::string& pluginFolder) {
    Loaded loaded;
    Load(loaded, graphPath, pluginFolder, nullptr);
    if (!loaded.graph) {
        Report(loaded.problems);
        return exitBadInput;
    }
    std::string run;
    for (A3d_Channel* c : loaded.graph->run) run += (run.empty() ? "" : ", ") + std::string(c->GetChannelName());
    std::size_t count = loaded.graph->Channels().size();
    {
        ScopedSinkHandler recording(SinkRecorder::Handler, &loaded.recorder);
        loaded.graph.reset();
    }
    std::printf("%s: ok, %zu channel%s, each frame runs: %s\n", graphPath.c_str(), count, count == 1 ? "" : "s",
                run.empty() ? "nothing" : run.c_str());
    return exitRan;
}

}  // namespace channelhost
