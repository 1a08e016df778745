#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"

// How the benchmarks stand in for the host: plug-in channels come from their modules through
// GetType and InitDLL, their children are the host's own data channels, and every sink line is
// counted and dropped.
namespace bench {

// Deletes a channel through its virtual destructor, as the host ends an instance.
struct ChannelDeleter {
    void operator()(A3d_Channel* channel) const;
};
using ChannelPtr = std::unique_ptr<A3d_Channel, ChannelDeleter>;

// A new instance of the plug-in type `typeName`, from its module in the build's plug-in folder,
// or in $BENCH_PLUGIN_DIR when that is set (each module is opened once and kept open).
// Null, with the reason in `error`, when the module does not load or gives no instance.
ChannelPtr CreatePlugin(const std::string& typeName, std::string* error);

// While it lives, CreatePlugin takes the modules from `folder` instead.
class PluginFolderScope {
public:
    explicit PluginFolderScope(const char* folder);
    ~PluginFolderScope();
    PluginFolderScope(const PluginFolderScope&) = delete;
    PluginFolderScope& operator=(const PluginFolderScope&) = delete;

private:
    const char* previous_;
};

// The folder in $BENCH_COMPARE_DIR, or null.
const char* CompareFolder();

// Registers the benchmark `name` of one of our channels. When $BENCH_COMPARE_DIR names the
// plug-in folder of another build, it is registered a second time as "<name>@compare" with
// that build's modules, so that two builds of a channel are measured in one run, interleaved.
template <typename Run, typename... Args>
void RegisterChannelBenchmark(const std::string& name, Run run, Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { run(state, args...); });
    if (const char* other = CompareFolder())
        benchmark::RegisterBenchmark((name + "@compare").c_str(), [=](benchmark::State& state) {
            PluginFolderScope scope(other);
            run(state, args...);
        });
}

// The host's data channels that a benchmark links under a plug-in, kept alive together and
// destroyed after it.
class Children {
public:
    host::ValueChannel* Value(float value, const char* name = "Value");
    A3d_TextChannel* Text(const char* text);
    A3d_BufferChannel* Buffer(const void* data = nullptr, std::int32_t size = 0);
    A3d_VectorChannel* Vector();
    host::TextureChannel* Texture(std::int32_t width, std::int32_t height);
    // A channel whose evaluation does nothing: the host's base channel.
    A3d_Channel* Plain();

private:
    std::vector<std::unique_ptr<A3d_Channel>> owned_;
};

// Links `child` at `slot` of `parent`; false when the host refuses it.
bool Link(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child);

// Lines written to any sink since the program started (the benchmarks' sink handler counts
// them and drops them).
std::int64_t SinkLinesWritten();
// The text of the last line written, for error reports.
std::string LastSinkLine();
// Installs the counting handler; bench_main does it before any benchmark runs.
void InstallQuietSinks();

// Ends the benchmark as failed with `why` (the smoke tests look for such failures).
void Fail(benchmark::State& state, const std::string& why);

}  // namespace bench
