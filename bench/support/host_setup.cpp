/*
 * Loads plug-in channels, builds the host channels linked under them and counts sink lines.
 * CreatePlugin turns the current folder and a type name into a path, opens that module on first
 * use and asks it for an instance. The folder in force, the open modules and the sink totals are
 * process-wide and unsynchronised, so these helpers expect one thread at a time. The sink totals
 * move only once InstallQuietSinks has run.
 */
#include "bench/support/host_setup.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "host/sinks.h"
#include "host/module_loader.h"

namespace bench {

namespace {

std::int64_t sinkLines = 0;
char lastLine[256] = "";

// Joins both parts of the line into lastLine, cut to fit with its terminator. With 200 characters
// in text and 100 in second, n is 200, m is cut to 55 and the terminator lands at index 255.
void CountLine(void*, const host::DebugLine& line) {
    ++sinkLines;
    std::size_t n = std::strlen(line.text);
    if (n >= sizeof lastLine) n = sizeof lastLine - 1;
    std::memcpy(lastLine, line.text, n);
    std::size_t m = std::strlen(line.second);
    if (m > sizeof lastLine - 1 - n) m = sizeof lastLine - 1 - n;
    std::memcpy(lastLine + n, line.second, m);
    lastLine[n + m] = '\0';
}

// Entries are never removed while the program runs, so later calls for the same path reuse the
// open module.
std::map<std::string, std::unique_ptr<PluginModule>>& OpenModules() {
    static std::map<std::string, std::unique_ptr<PluginModule>> modules;
    return modules;
}

// Null outside any PluginFolderScope. Only the pointer is kept, so the folder's string must
// outlive the scope.
const char* currentFolder = nullptr;

// The plug-in folder: the scope's, else $BENCH_PLUGIN_DIR (to measure another build), else the
// build's own.
std::string PluginFolder() {
    if (currentFolder) return currentFolder;
    const char* folder = std::getenv("BENCH_PLUGIN_DIR");
    // A variable that is set but empty counts as unset.
    return folder && *folder ? folder : TOOLKIT_PLUGIN_DIR;
}

}  // namespace

void ChannelDeleter::operator()(A3d_Channel* channel) const { delete channel; }

ChannelPtr CreatePlugin(const std::string& typeName, std::string* error) {
    // Modules are told apart by path: the same type from two folders is two modules, each
    // bound to its own code.
    const std::string path = PluginFolder() + "/" + PluginFileName(typeName);
    auto& modules = OpenModules();
    auto found = modules.find(path);
    if (found == modules.end()) {
        auto module = OpenPluginModule(path, error);
        // A failed open is not remembered, so the next call for this path tries again.
        if (!module) return nullptr;
        found = modules.emplace(path, std::move(module)).first;
    }
    ChannelPtr instance(found->second->CreateInstance());
    if (!instance && error) *error = typeName + ": InitDLL gave no instance";
    return instance;
}

// Saves the folder in force so that scopes can nest; they must end in reverse order for the right
// one to come back.
PluginFolderScope::PluginFolderScope(const char* folder) : previous_(currentFolder) { currentFolder = folder; }
PluginFolderScope::~PluginFolderScope() { currentFolder = previous_; }

const char* CompareFolder() {
    const char* folder = std::getenv("BENCH_COMPARE_DIR");
    return folder && *folder ? folder : nullptr;
}

host::ValueChannel* Children::Value(float value, const char* name) {
    auto channel = std::make_unique<host::ValueChannel>(value);
    channel->SetChannelName(name);
    // The raw pointer stays good as owned_ grows, since the vector moves its unique_ptrs and not
    // the channels. It ends with the Children object.
    host::ValueChannel* raw = channel.get();
    owned_.push_back(std::move(channel));
    return raw;
}

A3d_TextChannel* Children::Text(const char* text) {
    auto channel = std::make_unique<host::TextChannel>(text);
    A3d_TextChannel* raw = channel.get();
    owned_.push_back(std::move(channel));
    return raw;
}

A3d_BufferChannel* Children::Buffer(const void* data, std::int32_t size) {
    auto channel = std::make_unique<host::BufferChannel>();
    channel->SetData(data, size);
    A3d_BufferChannel* raw = channel.get();
    owned_.push_back(std::move(channel));
    return raw;
}

A3d_VectorChannel* Children::Vector() {
    auto channel = std::make_unique<host::VectorChannel>();
    A3d_VectorChannel* raw = channel.get();
    owned_.push_back(std::move(channel));
    return raw;
}

host::TextureChannel* Children::Texture(std::int32_t width, std::int32_t height) {
    auto channel = std::make_unique<host::TextureChannel>();
    channel->CreateTexture(width, height);
    host::TextureChannel* raw = channel.get();
    owned_.push_back(std::move(channel));
    return raw;
}

A3d_Channel* Children::Plain() {
    owned_.push_back(std::make_unique<A3d_Channel>());
    return owned_.back().get();
}

bool Link(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child) {
    return host::LinkChild(parent, slot, child) == host::LinkResult::Linked;
}

std::int64_t SinkLinesWritten() { return sinkLines; }
std::string LastSinkLine() { return lastLine; }
void InstallQuietSinks() { host::SetDebugMessageHandler(CountLine, nullptr); }

// SkipWithError marks the run as failed but does not leave the calling function, so the benchmark
// must return by itself.
void Fail(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

}  // namespace bench
