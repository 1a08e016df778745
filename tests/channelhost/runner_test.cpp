// The frame loop in-process: what it evaluates and prints per frame, when it stops, and that a
// steady run allocates nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <pthread.h>
#include <signal.h>

#include "channelhost/graph_loader.h"
#include "channelhost/host_types/drain.h"
#include "channelhost/runner.h"
#include "channelhost/stop_signals.h"
#include "host/channel_ops.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/sink_capture.h"
#include "tests/support/udp_peer.h"

namespace {

using channelhost::RunEnd;
using channelhost::RunFrames;
using channelhost::RunSettings;

class RunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalog_ = new channelhost::PluginCatalog();
        std::vector<std::string> problems;
        catalog_->Load(TOOLKIT_PLUGIN_DIR, problems);
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
    static void TearDownTestSuite() {
        delete catalog_;
        catalog_ = nullptr;
    }

    void SetUp() override {
        file_ = std::tmpfile();
        ASSERT_TRUE(file_);
        output_ = std::make_unique<channelhost::OutputWriter>(file_, false);
    }
    void TearDown() override {
        graph_.reset();
        output_.reset();
        if (file_) std::fclose(file_);
    }

    channelhost::Graph& Load(const std::string& text) {
        channelhost::LoadContext context;
        context.plugins = catalog_;
        context.traceOutput = output_.get();
        std::vector<std::string> problems;
        graph_ = channelhost::LoadGraph(text, context, problems);
        EXPECT_TRUE(graph_) << ::testing::PrintToString(problems);
        if (!graph_) graph_ = std::make_unique<channelhost::Graph>();
        return *graph_;
    }

    // What the run wrote so far, line by line.
    std::vector<std::string> Lines() {
        std::fflush(file_);
        std::rewind(file_);
        std::vector<std::string> lines;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, file_)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
        std::fseek(file_, 0, SEEK_END);
        return lines;
    }

    static channelhost::PluginCatalog* catalog_;
    testing_support::SinkCapture sinks;
    std::FILE* file_ = nullptr;
    std::unique_ptr<channelhost::OutputWriter> output_;
    std::unique_ptr<channelhost::Graph> graph_;
    volatile std::sig_atomic_t stop_ = 0;
};

channelhost::PluginCatalog* RunnerTest::catalog_ = nullptr;

TEST_F(RunnerTest, EachFrameEvaluatesTheRunListInOrderThenPrintsTheStatusOfEachValueChannelOnce) {
    auto& graph = Load(R"({"channels": [
        {"name": "a", "type": "Value", "value": 1, "step": 1},
        {"name": "b", "type": "Value", "value": 10},
        {"name": "seq", "type": "Sequence", "children": ["b"]},
        {"name": "show", "type": "Trace", "children": ["a"]}],
      "run": ["show", "a", "seq", "a", "show"]})");
    RunSettings settings;
    settings.frames = 2;
    settings.status = true;
    EXPECT_EQ(RunFrames(graph, settings, *output_, stop_), RunEnd::Completed);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"trace show: a=1", "trace show: a=1", "status a: 1", "status seq: 10",
                                                 "trace show: a=2", "trace show: a=2", "status a: 2", "status seq: 10"}));
}

TEST_F(RunnerTest, WithoutStatusOnlyTheChannelsPrint) {
    auto& graph = Load(R"({"channels": [{"name": "a", "type": "Value"}, {"name": "show", "type": "Trace", "children": ["a"]}],
                           "run": ["a", "show"]})");
    RunSettings settings;
    settings.frames = 3;
    EXPECT_EQ(RunFrames(graph, settings, *output_, stop_), RunEnd::Completed);
    EXPECT_EQ(Lines(), (std::vector<std::string>(3, "trace show: a=0")));
}

TEST_F(RunnerTest, EveryFrameAdvancesTheHostsFrameCount) {
    auto& graph = Load(R"({"channels": [{"name": "show", "type": "Trace", "oncePerFrame": true}],
                           "run": ["show", "show", "show"]})");
    RunSettings settings;
    settings.frames = 4;
    RunFrames(graph, settings, *output_, stop_);
    EXPECT_EQ(Lines().size(), 4u) << "a once-per-frame Trace named three times in the run list writes once a frame";
}

TEST_F(RunnerTest, AStopRequestBeforeAFrameEndsTheRunThere) {
    auto& graph = Load(R"({"channels": [{"name": "show", "type": "Trace"}], "run": ["show"]})");
    stop_ = 1;
    RunSettings settings;
    EXPECT_EQ(RunFrames(graph, settings, *output_, stop_), RunEnd::Stopped);
    EXPECT_TRUE(Lines().empty());
}

// A value channel that answers 1 and raises the stop flag at its `stopAt`-th evaluation, as a
// signal arriving then would; past `limit` evaluations it answers 0, which bounds a run that
// does not see the stop.
class StoppingValue : public Aco_FloatChannel {
public:
    StoppingValue(volatile std::sig_atomic_t& stop, int stopAt, int limit) : stop_(stop), stopAt_(stopAt), limit_(limit) {
        SetChannelInterfaceType(channelhost::DrainChannelType());  // any value type will do
    }
    float GetFloat() noexcept override {
        if (++evaluations == stopAt_) stop_ = 1;
        return evaluations > limit_ ? 0.0f : 1.0f;
    }
    int evaluations = 0;

private:
    volatile std::sig_atomic_t& stop_;
    int stopAt_;
    int limit_;
};

// Three Drains of a million each within one another never finish a frame of a child that always
// answers 1: the stop ends the frame at the next evaluation, and nothing after it in the frame
// runs.
TEST_F(RunnerTest, AStopDuringAFrameEndsItAtTheNextEvaluationDeepInNestedDrains) {
    StoppingValue body(stop_, 1000, 5000);
    channelhost::Drain inner(channelhost::Drain::largestMax), middle(channelhost::Drain::largestMax),
        outer(channelhost::Drain::largestMax);
    host::LinkChild(inner, channelhost::Drain::bodySlot, &body);
    host::LinkChild(middle, channelhost::Drain::bodySlot, &inner);
    host::LinkChild(outer, channelhost::Drain::bodySlot, &middle);
    auto& graph = Load(R"({"channels": [{"name": "after", "type": "Trace"}], "run": []})");
    graph.run = {&outer, graph.Find("after")};
    RunSettings settings;
    settings.status = true;
    EXPECT_EQ(RunFrames(graph, settings, *output_, stop_), RunEnd::Stopped);
    EXPECT_EQ(body.evaluations, 1000) << "no evaluation after the stop";
    EXPECT_TRUE(Lines().empty()) << "neither the Trace after the Drains nor a status line of the unfinished frame";
}

// The wait for the next frame is one sleep, which only a signal cuts short, as Ctrl-C would.
TEST_F(RunnerTest, AStopSignalEndsAnEndlessPacedRunWhileItWaits) {
    auto& graph = Load(R"({"channels": [{"name": "show", "type": "Trace"}], "run": ["show"]})");
    RunSettings settings;
    settings.frames = 0;
    settings.rate = 0.5;  // two seconds between frames
    const channelhost::StopSignals signals;
    const pthread_t runner = pthread_self();
    std::thread stopper([runner] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(runner, SIGINT);
    });
    auto start = std::chrono::steady_clock::now();
    RunEnd end = RunFrames(graph, settings, *output_, channelhost::StopSignals::Flag());
    auto waited = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(end, RunEnd::Stopped);
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_LT(waited, std::chrono::milliseconds(1900)) << "the wait for the second frame was cut short";
}

TEST_F(RunnerTest, APacedRunSpacesItsFrames) {
    auto& graph = Load(R"({"channels": [{"name": "show", "type": "Trace"}], "run": ["show"]})");
    RunSettings settings;
    settings.frames = 5;
    settings.rate = 100.0;
    auto start = std::chrono::steady_clock::now();
    RunFrames(graph, settings, *output_, stop_);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40)) << "four waits of 10 ms";
    EXPECT_EQ(Lines().size(), 5u);
}

TEST_F(RunnerTest, AFailingOutputEndsTheRun) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    channelhost::OutputWriter failing(full, false);
    channelhost::LoadContext context;
    context.plugins = catalog_;
    context.traceOutput = &failing;
    std::vector<std::string> problems;
    auto graph = channelhost::LoadGraph(R"({"channels": [{"name": "show", "type": "Trace"}], "run": ["show"]})", context,
                                        problems);
    ASSERT_TRUE(graph);
    RunSettings settings;
    settings.frames = 0;
    EXPECT_EQ(RunFrames(*graph, settings, failing, stop_), RunEnd::OutputFailed);
    graph.reset();
    std::fclose(full);
}

// Everything of the host side in one graph, with plug-ins that need no network: stepping
// values, every kind of channel traced (every line and changes only), Sequence, If, a message
// built, walked and decoded, a pixel drawn.
constexpr const char* busyGraph = R"({"channels": [
    {"name": "address", "type": "Text", "text": "/busy"},
    {"name": "i", "type": "Value", "value": 0, "step": 1},
    {"name": "f", "type": "Value", "value": 0, "step": 0.25, "wrap": 8},
    {"name": "word", "type": "Text", "text": "steady"},
    {"name": "where", "type": "Value Vector", "vector": [1, 2, 3]},
    {"name": "m", "type": "Matrix"},
    {"name": "message", "type": "Buffer"},
    {"name": "tags", "type": "Text"},
    {"name": "smith", "type": "Packetsmith", "children": {"0": "message", "1": "address", "2": ["i", "f", "word", "where"], "3": "tags"}},
    {"name": "element", "type": "Buffer"},
    {"name": "pattern", "type": "Text"},
    {"name": "s", "type": "Text"},
    {"name": "v0", "type": "Value"}, {"name": "v1", "type": "Value"},
    {"name": "sifter", "type": "Argsifter", "children": {"0": "element", "1": "pattern", "2": ["s"], "3": ["v0", "v1"]}},
    {"name": "every", "type": "Trace", "children": ["pattern", "v0", "v1", "s", "message", "where", "m", "canvas", "smith"]},
    {"name": "changes", "type": "Trace", "changes": true, "children": ["pattern", "v0", "f", "tags"]},
    {"name": "decode", "type": "Sequence", "children": ["sifter", "every", "changes"]},
    {"name": "sieve", "type": "Bundlesieve", "children": {"0": "message", "2": "element", "3": "decode"}},
    {"name": "canvas", "type": "Texture", "width": 16, "height": 16},
    {"name": "dab", "type": "Dotdabber", "children": {"0": "canvas", "1": "f", "2": "f", "3": "f"}},
    {"name": "branch", "type": "If", "children": ["f", "dab", "changes"]}],
  "run": ["smith", "sieve", "branch"]})";

// Allocations of a run of `frames` frames, sink lines printed as channelhost prints them.
long AllocationsOfARun(channelhost::Graph& graph, channelhost::OutputWriter& output, std::uint64_t frames) {
    channelhost::ScopedSinkHandler printing(channelhost::OutputWriter::Handler, &output);
    volatile std::sig_atomic_t stop = 0;
    RunSettings settings;
    settings.frames = frames;
    settings.status = true;
    allocation_counter::Start();
    RunFrames(graph, settings, output, stop);
    return static_cast<long>(allocation_counter::Stop());
}

TEST_F(RunnerTest, ASteadyRunAllocatesNothingPerFrame) {
    auto& graph = Load(busyGraph);
    AllocationsOfARun(graph, *output_, 3);  // the first frames size the buffers
    long shortRun = AllocationsOfARun(graph, *output_, 10);
    long longRun = AllocationsOfARun(graph, *output_, 210);
    EXPECT_EQ(longRun, shortRun) << "200 more frames, " << longRun - shortRun << " more allocations";
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: Argsifter: Value data loss, provide sufficient # children"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "trace every: pattern=\"/busy\" v0=202 v1=2.5 s=\"steady\" message="
                        "2F62757379000000" "2C69667366666600" "000000CA" "40200000" "7374656164790000"
                        "3F800000" "40000000" "40400000" " where=(1, 2, 3) m=[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] "
                        "canvas=<texture 16x16> smith=44"),
              lines.end())
        << "the line of frame 203, as the trace reads it";
}

// The loopback example on a free port: five plug-ins, two sockets, every frame a message.
TEST_F(RunnerTest, TheLoopbackExampleAllocatesNothingPerFrame) {
    std::ifstream in(std::string(TOOLKIT_SOURCE_DIR) + "/examples/loopback.json");
    nlohmann::json example = nlohmann::json::parse(in);
    for (auto& channel : example["channels"])
        if (channel["name"] == "port") channel["value"] = testing_support::FreeUdpPort();
    auto& graph = Load(example.dump());
    AllocationsOfARun(graph, *output_, 3);
    long shortRun = AllocationsOfARun(graph, *output_, 10);
    long longRun = AllocationsOfARun(graph, *output_, 210);
    EXPECT_EQ(longRun, shortRun) << "200 more frames, " << longRun - shortRun << " more allocations";
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "trace received: pattern=\"/demo/hello\" count=223 x=1 y=2 z=0.5 text=\"hi\""),
              lines.end())
        << "the message of the last frame arrived in that frame";
}

// The remap example: Drain, Route and Scale in the path of every datagram. Each run finds its
// datagrams waiting and drains them in its first frame; a run of 210 allocates no more than one
// of 10, and every fader message came out as /volume.
TEST_F(RunnerTest, TheRemapExampleAllocatesNothingPerDatagram) {
    std::ifstream in(std::string(TOOLKIT_SOURCE_DIR) + "/examples/remap.json");
    nlohmann::json example = nlohmann::json::parse(in);
    const std::uint16_t inPort = testing_support::FreeUdpPort();
    testing_support::UdpPeer out;
    for (auto& channel : example["channels"]) {
        if (channel["name"] == "catch") channel["children"]["1"] = inPort;
        if (channel["name"] == "fling") channel["children"]["1"] = out.Port();
    }
    auto& graph = Load(example.dump());
    testing_support::UdpPeer sender;
    const testing_support::Bytes fader =
        testing_support::OscBytes().String("/1/fader1").String(",f").Float(0.5f);
    auto runWith = [&](int datagrams) {
        for (int i = 0; i < datagrams; ++i) sender.SendTo(inPort, fader);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // on loopback they are queued by then
        return AllocationsOfARun(graph, *output_, 2);
    };
    runWith(3);  // binds the socket; the first runs size the buffers
    runWith(10);
    out.Drain();
    long few = runWith(10);
    EXPECT_EQ(out.Drain(), 10);
    long many = runWith(210);
    EXPECT_EQ(out.Drain(), 210);
    EXPECT_EQ(many, few) << "200 more datagrams, " << many - few << " more allocations";
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status drain: 210"), lines.end()) << "one frame took all 210";
}

// The monitor example: every datagram drained, decoded and traced with as many arguments as its
// tags count, the lines of different lengths. Each run finds its datagrams waiting; a run of 210
// allocates no more than one of 10.
TEST_F(RunnerTest, TheMonitorExampleAllocatesNothingPerDatagram) {
    std::ifstream in(std::string(TOOLKIT_SOURCE_DIR) + "/examples/monitor.json");
    nlohmann::json example = nlohmann::json::parse(in);
    const std::uint16_t port = testing_support::FreeUdpPort();
    for (auto& channel : example["channels"])
        if (channel["name"] == "catch") channel["children"]["1"] = port;
    auto& graph = Load(example.dump());
    testing_support::UdpPeer sender;
    const testing_support::Bytes messages[] = {
        testing_support::OscBytes().String("/four").String(",ffif").Float(1).Float(2).Int32(3).Float(4),
        testing_support::OscBytes().String("/one").String(",f").Float(5),
        testing_support::OscBytes().String("/words").String(",ss").String("hello").String("world"),
    };
    auto runWith = [&](int datagrams) {
        for (int i = 0; i < datagrams; ++i) sender.SendTo(port, messages[i % 3]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // on loopback they are queued by then
        return AllocationsOfARun(graph, *output_, 2);
    };
    runWith(3);  // binds the socket; the first runs size the buffers
    runWith(12);
    long few = runWith(12);
    long many = runWith(210);
    EXPECT_EQ(many, few) << "198 more datagrams, " << many - few << " more allocations";
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "status drain: 210"), lines.end()) << "one frame took all 210";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "trace osc: from=\"127.0.0.1\" address=\"/one\" tags=\",f\" v1=5"),
              lines.end());
}

}  // namespace
