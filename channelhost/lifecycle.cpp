#include "channelhost/lifecycle.h"

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channelhost/output.h"
#include "channelhost/problems.h"
#include "channelhost/text_format.h"
#include "host/channel_ops.h"
#include "host/file_io.h"
#include "host/lists.h"
#include "host/sinks.h"

namespace channelhost {

namespace {

// The members of a plug-in's class that a host reaches only by their exported names (GCC's C++
// ABI), since no virtual operation copies a channel: the complete-object copy constructor,
// the copy assignment and the complete-object destructor.
using CopyConstructor = void (*)(void* self, const void* other);
using CopyAssignment = void* (*)(void* self, const void* other);
using Destructor = void (*)(void* self);

struct ClassMembers {
    CopyConstructor copy = nullptr;
    CopyAssignment assign = nullptr;
    Destructor destroy = nullptr;
};

// The class's name as the C++ ABI mangles it, from the virtual table the instance points at (its
// exported _ZTV symbol), for the type name need not be the class's (the kit's CLASS option); the
// type name when the table has no name.
std::string MangledClass(const A3d_Channel& channel, const std::string& typeName) {
    Dl_info info{};
    void* table = nullptr;
    std::memcpy(&table, static_cast<const void*>(&channel), sizeof table);  // its first word: the table
    if (dladdr(table, &info) && info.dli_sname && std::strncmp(info.dli_sname, "_ZTV", 4) == 0) {
        std::string name = info.dli_sname + 4;
        // A nested name is N...E; the members' names put it in the same N...E.
        if (name.size() > 2 && name.front() == 'N' && name.back() == 'E') return name.substr(1, name.size() - 2);
        return name;
    }
    return std::to_string(typeName.size()) + typeName;
}

ClassMembers FindMembers(const PluginModule& module, const A3d_Channel& channel, const std::string& typeName) {
    const std::string n = "_ZN" + MangledClass(channel, typeName);
    ClassMembers members;
    members.copy = reinterpret_cast<CopyConstructor>(module.FindSymbol((n + "C1ERKS_").c_str()));
    members.assign = reinterpret_cast<CopyAssignment>(module.FindSymbol((n + "aSERKS_").c_str()));
    members.destroy = reinterpret_cast<Destructor>(module.FindSymbol((n + "D1Ev").c_str()));
    return members;
}

// The sink lines a step's channel writes, shown under the step.
class StepLines {
public:
    explicit StepLines(std::ostream& out) : out_(out), handler_(Handler, this) {}
    StepLines(const StepLines&) = delete;
    StepLines& operator=(const StepLines&) = delete;

    void Step(const std::string& line) {
        out_ << "  " << Printable(line) << "\n";
        for (const std::string& sink : pending_) out_ << "      " << Printable(sink) << "\n";
        pending_.clear();
    }

private:
    // Static, with the object passed as context, because the sink handler is a plain function
    // pointer. The text goes into a string of its own, since it is printed only at the next Step.
    static void Handler(void* context, const host::DebugLine& line) {
        const char* level = line.level == SinkLevel::Debug ? "debug" : line.level == SinkLevel::Info ? "info" : "warning";
        static_cast<StepLines*>(context)->pending_.push_back(std::string(level) + ": " + line.text + line.second);
    }

    std::ostream& out_;
    std::vector<std::string> pending_;
    // Must stay the last member: members are made in order and ended in reverse, so pending_
    // exists before the first line can arrive and until the previous handler is back.
    ScopedSinkHandler handler_;
};

// Ends an instance InitDLL made, through its virtual destructor, as the host does.
struct Ending {
    void operator()(A3d_Channel* channel) const { delete channel; }
};
using Instance = std::unique_ptr<A3d_Channel, Ending>;

std::string Describe(const A3d_Channel& channel) {
    return Quoted(channel.GetChannelName()) + ", " + std::to_string(host::GetSlotCount(channel)) + " slots, " +
           std::to_string(channel.GetChildCount()) + " child positions";
}

// Whether `copy` has the slots and children of `original`, position by position.
bool SameChildren(const A3d_Channel& copy, const A3d_Channel& original) {
    // Counts first, so that every index the loop uses is in range for both channels.
    if (copy.GetChildCount() != original.GetChildCount()) return false;
    for (std::int32_t i = 0; i < original.GetChildCount(); ++i)
        if (copy.GetChild(i) != original.GetChild(i)) return false;
    return host::GetSlotCount(copy) == host::GetSlotCount(original);
}

// A file of its own for the save and the load, removed when done.
class ScratchFile {
public:
    ScratchFile() {
        char pattern[] = "/tmp/channelhost-lifecycle-XXXXXX";
        // mkstemp makes the file and writes its name over the X's in pattern. The descriptor is
        // closed at once because the saver and the loader take the path; on failure path_ stays
        // empty, which RunOne tests.
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    ~ScratchFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool RunOne(const std::string& name, A3d_Channel& channel, const PluginModule& module, std::ostream& out) {
    const std::string typeName = channel.GetChannelType().typeName;
    out << "lifecycle " << name << " (" << Printable(typeName) << ", " << Printable(module.Path()) << "):\n";
    StepLines steps(out);
    bool ok = true;
    auto fail = [&](const std::string& line) {
        steps.Step("FAILED " + line);
        ok = false;
    };

    Instance fresh(module.CreateInstance());
    if (!fresh) {
        fail("construct: InitDLL gave no instance");
        return false;
    }
    steps.Step("construct: a new instance " + Describe(*fresh));
    channel.OneTimeInitialize();
    steps.Step("one-time initialization of " + Quoted(name) + ": done");
    channel.DoEvent(0);
    steps.Step("event 0 to " + Quoted(name) + ": done");

    const ClassMembers members = FindMembers(module, channel, typeName);
    if (!members.copy || !members.destroy) {
        fail("copy: the library does not export " + typeName + "'s copy constructor and destructor");
    } else {
        // The copy goes where InitDLL's instance would: as large a block as the channel's own.
        const std::size_t size = ::malloc_usable_size(&channel);
        void* storage = size >= sizeof(A3d_Channel) ? std::malloc(size) : nullptr;
        if (!storage) {
            fail("copy: no storage the size of " + Quoted(name));
        } else {
            members.copy(storage, &channel);
            auto* copy = static_cast<A3d_Channel*>(storage);
            const bool same = SameChildren(*copy, channel);
            steps.Step(std::string(same ? "" : "FAILED ") + "copy of " + Quoted(name) + ": " + Describe(*copy) +
                       (same ? ", the original's children" : ", not the original's children"));
            ok = ok && same;
            members.destroy(copy);
            std::free(storage);
            steps.Step("copy ended");
        }
    }
    if (!members.assign) {
        fail("assign: the library does not export " + typeName + "'s copy assignment");
    } else {
        members.assign(fresh.get(), &channel);
        const bool same = SameChildren(*fresh, channel);
        steps.Step(std::string(same ? "" : "FAILED ") + "assign " + Quoted(name) + " to the new instance: " + Describe(*fresh));
        ok = ok && same;
    }

    // Evaluated once, as a run would, so that what a channel takes from its evaluation is in what
    // it saves.
    if (Aco_FloatChannel* value = A3d_As<Aco_FloatChannel>(&channel)) {
        char result[32];
        std::snprintf(result, sizeof result, "%g", static_cast<double>(value->GetFloat()));
        steps.Step("evaluate " + Quoted(name) + " once: " + result);
    } else {
        channel.CallChannel();
        steps.Step("evaluate " + Quoted(name) + " once: done");
    }

    ScratchFile file;
    if (file.Path().empty()) {
        fail("save: no file to save into");
    } else {
        bool saved = false;
        {
            host::FileSaver saver(file.Path().c_str());
            saved = channel.SaveChannel(saver) && saver.Close();
        }
        if (!saved) {
            fail("save of " + Quoted(name) + ": SaveChannel failed");
        } else {
            steps.Step("save of " + Quoted(name) + ": done");
            Instance loaded(module.CreateInstance());
            host::FileLoader loader(file.Path().c_str());
            host::ChannelGroup group;
            if (!loaded || !loader.IsOpen() || !loaded->LoadChannel(loader, &group)) {
                fail("load into a new instance: LoadChannel failed");
            } else {
                const bool named = std::string(loaded->GetChannelName()) == channel.GetChannelName() && group.Count() == 1;
                steps.Step(std::string(named ? "" : "FAILED ") + "load into a new instance: " + Describe(*loaded) +
                           (group.Count() == 1 ? ", in the group" : ", not in the group"));
                ok = ok && named;
            }
            loaded.reset();
            steps.Step("loaded instance ended");
        }
    }

    host::DependencyList dependencies;
    channel.DoDependencyInit(&dependencies);
    std::string names;
    for (std::size_t i = 0; i < dependencies.Count(); ++i) names += (names.empty() ? "" : ", ") + std::string(dependencies.At(i));
    steps.Step("dependencies: " + (names.empty() ? std::string("none") : names));
    fresh.reset();
    steps.Step("new instance ended");
    return ok;
}

}  // namespace

bool RunLifecycle(const Graph& graph, const PluginCatalog& catalog, std::ostream& out) {
    bool ok = true;
    std::size_t plugins = 0;
    for (const Graph::Channel& c : graph.Channels()) {
        const PluginModule* module = catalog.Find(c.instance->GetChannelType().typeName);
        if (!module) continue;  // one of the host's own
        ++plugins;
        // RunOne stands left of && so that it runs even after an earlier channel failed.
        ok = RunOne(c.name, *c.instance, *module, out) && ok;
    }
    if (plugins == 0) out << "lifecycle: the graph has no plug-in channel\n";
    return ok;
}

}  // namespace channelhost
