/*
 * Turns a library file into a usable module in steps: its bytes are judged first, then it is
 * opened, then its entry points are looked up and GetType is called. A step that turns the file
 * down ends OpenFile with null, a text and a failure kind, and closes the library if it was open
 * by then. What passes lands in a PluginModule, whose CreateInstance calls the InitDLL kept from
 * opening and checks the new channel against the type record. That record and the channels' code
 * live in the library, so the module must outlive its channels.
 */
#include "host/module_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/bounded_copy.h"
#include "host/channel_ops.h"
#include "host/module_platform.h"
#include "host/plugin_file.h"
#include "host/private_interface.h"

namespace {

std::string VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Why a library this host could load is not to be loaded, from its file alone: empty when it may.
std::string RefusalOfFile(const host::PluginFileFacts& facts) {
    const std::string host = VersionText(A3D_SDK_VERSION_MAJOR, A3D_SDK_VERSION_MINOR, A3D_SDK_VERSION_PATCH);
    // The majors must be equal, older and newer being refused alike. A library without a stamp
    // passes this test and the next, and is judged by its needed symbol versions alone.
    if (facts.stamped && facts.major != A3D_SDK_VERSION_MAJOR)
        return "it was built against SDK " + VersionText(facts.major, facts.minor, facts.patch) +
               ", of another major version than this host's " + host + "; rebuild it against SDK " + host;
    // For a stamped library the majors are equal here, so the minors compare directly. On a host
    // of 2.3, a plug-in stamped 2.1 passes and one stamped 2.4.7 is refused with the advice to use
    // 2.4.0 or later; the patch number plays no part.
    if (facts.stamped && facts.minor > A3D_SDK_VERSION_MINOR)
        return "it was built against SDK " + VersionText(facts.major, facts.minor, facts.patch) + ", newer than this host's " +
               host + ", and may call what this host lacks; use a host of SDK " +
               VersionText(facts.major, facts.minor, 0) + " or later";
    for (const std::string& node : facts.neededVersions)
        if (node == host::privateVersionNode)
            return "it needs the symbol version " + node + ", the host's private entry, which only the host's own "
                   "programs may use";
    return {};
}

// The names the library needs that neither the host's libraries nor a library it names itself
// provides: it runs only because this program happens to link them.
std::string BorrowedNames(void* handle, const host::PluginFileFacts& facts) {
    std::string names;
    std::size_t count = 0;
    for (const std::string& name : facts.undefinedNames) {
        if (module_platform::ProvidesInScope(handle, name.c_str())) continue;
        // Counts on past four without storing more names: with six missing, the text lists the
        // first four and ends in "and 2 more".
        if (++count <= 4) names += (names.empty() ? "" : ", ") + name;
    }
    if (count == 0) return {};
    if (count > 4) names += " and " + std::to_string(count - 4) + " more";
    return "it uses " + names + ", which neither the host's libraries give plug-ins (the SDK's names alone) nor a "
           "library it names (NEEDED) provides: it runs only where the host program happens to have " +
           (count == 1 ? "it" : "them") + "; link the library that provides " + (count == 1 ? "it" : "them");
}

// A caller may pass no buffer, and then the reason is dropped.
void Say(char* error, std::size_t errorSize, const std::string& text) {
    if (error) frame::CuttingCopy(error, errorSize, text.c_str());
}

}  // namespace

PluginModule* PluginModule::OpenFile(const char* path, char* error, std::size_t errorSize, OpenFailure* failure) {
    if (error && errorSize) error[0] = '\0';
    OpenFailure ignored;
    OpenFailure& why = failure ? *failure : ignored;
    // Starts as refused, so that a return which sets nothing else, such as an unreadable file or a
    // failed OpenLibrary, counts as a refusal. The branches for files that are no plug-in
    // overwrite it.
    why = OpenFailure::refused;
    try {
        host::PluginFileFacts facts;
        std::string reason;
        if (!host::ReadPluginFile(path, facts, reason)) {
            Say(error, errorSize, "cannot be read: " + reason);
            return nullptr;
        }
        if (facts.format == host::PluginFileFacts::Format::notALibrary) {
            why = OpenFailure::notAPlugin;
            Say(error, errorSize, "not a library");
            return nullptr;
        }
        // The test is for ELF alone because the PE reader does not fill in definesEntries; a PE
        // file is tested for its entry points once it is open.
        if (facts.format == host::PluginFileFacts::Format::elf && !facts.definesEntries) {
            // No code of a library that is no plug-in runs: it is not even opened.
            why = OpenFailure::notAPlugin;
            Say(error, errorSize, "it defines no GetType and InitDLL");
            return nullptr;
        }
        // This has to come before OpenLibrary, because loading a library already runs its static
        // initialisers.
        if (std::string refusal = RefusalOfFile(facts); !refusal.empty()) {
            Say(error, errorSize, refusal);
            return nullptr;
        }
        void* handle = module_platform::OpenLibrary(path, error, errorSize);
        if (!handle) return nullptr;
        // The entry points are plain functions without arguments, so the cast from the untyped
        // address is exact.
        auto getType = reinterpret_cast<GetTypeFunction>(module_platform::FindEntry(handle, "GetType"));
        auto initDll = reinterpret_cast<InitDllFunction>(module_platform::FindEntry(handle, "InitDLL"));
        std::string refusal;
        if (!getType || !initDll) {
            why = OpenFailure::notAPlugin;
            refusal = !getType ? "it lacks the entry point GetType" : "it lacks the entry point InitDLL";
        } else {
            // Needs the open handle, since the names are looked up in the library's own scope, but
            // still comes before the call of GetType.
            refusal = BorrowedNames(handle, facts);
        }
        ChannelType* type = nullptr;
        if (refusal.empty()) {
            // Declared before the note, so that the text outlives the note that was given its
            // pointer.
            const std::string line = std::string("channelhost: plug-in ") + path +
                                     ": its GetType ended the host (an exception the host could not catch, or abort)";
            module_platform::AbortNote note(line.c_str());
            try {
                type = getType();
            } catch (...) {
                // This handler ends, and the exception object with it, before CloseLibrary below;
                // the object's destructor may be code of the plug-in.
                refusal = "its GetType threw an exception, which no entry point may";
            }
            if (type && !module_platform::InLibrary(handle, type, reinterpret_cast<const void*>(getType)))
                refusal = "its GetType gives an address outside its library, not its type record";
        }
        if (!refusal.empty()) {
            Say(error, errorSize, refusal);
            module_platform::CloseLibrary(handle);
            return nullptr;
        }
        PluginModule* module = new PluginModule();
        module->path_ = static_cast<char*>(std::malloc(std::strlen(path) + 1));
        if (!module->path_) {
            // handle_ is still null here, so the destructor closes nothing and the library is
            // closed once, by the next call.
            delete module;
            module_platform::CloseLibrary(handle);
            Say(error, errorSize, "out of memory");
            return nullptr;
        }
        std::memcpy(module->path_, path, std::strlen(path) + 1);
        module->handle_ = handle;
        module->type_ = type;
        module->initDll_ = initDll;
        module->stamped_ = facts.stamped;
        module->sdk_[0] = facts.major, module->sdk_[1] = facts.minor, module->sdk_[2] = facts.patch;
        why = OpenFailure::none;
        return module;
    } catch (...) {
        Say(error, errorSize, "out of memory");
        return nullptr;
    }
}

PluginModule::~PluginModule() {
    if (handle_) module_platform::CloseLibrary(handle_);
    std::free(path_);
}

A3d_Channel* PluginModule::CreateInstance() const {
    // Cleared first, so that the text of an earlier failure is not read as the reason for this
    // one.
    problem_[0] = '\0';
    A3d_Channel* instance = nullptr;
    {
        char line[700];
        // The fixed buffer needs no allocation; snprintf cuts the line to fit, so a very long path
        // costs the end of the sentence.
        std::snprintf(line, sizeof line,
                      "channelhost: plug-in %s: its InitDLL ended the host (an exception the host could not catch, or abort)",
                      path_);
        module_platform::AbortNote note(line);
        try {
            instance = initDll_();
        } catch (...) {
            frame::CuttingCopy(problem_, sizeof problem_, "its InitDLL threw an exception, which no entry point may");
            return nullptr;
        }
    }
    if (!instance) return nullptr;
    // Without a type record the channel cannot be told its type: a module whose GetType gave null
    // opens, but makes no channels.
    if (!type_) {
        delete instance;
        return nullptr;
    }
    instance->SetChannelInterfaceType(*type_);
    // A host calls GetFloat on what claims the Value base: only a channel made by
    // Aco_FloatChannel's constructor has that operation.
    if (type_->baseTypeGuid == valueTypeGuid && !host::IsValueChannel(*instance)) {
        delete instance;
        frame::CuttingCopy(problem_, sizeof problem_,
                           "its type claims the Value base, but its channel is not a value channel (its class does "
                           "not derive from Aco_FloatChannel)");
        return nullptr;
    }
    return instance;
}

void* PluginModule::FindSymbol(const char* name) const { return module_platform::FindEntry(handle_, name); }

const char* PluginFileExtension() { return module_platform::LibraryExtension(); }
