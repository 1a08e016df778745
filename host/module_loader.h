#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <a3d/sdk.h>

// A plug-in library opened by path, with its two entry points found by name. The exported
// operations take and give plain types only, so that a program built with another C++ library
// can use them; the std::string conveniences below it are inline and compile into the caller.
class PluginModule {
public:
    using GetTypeFunction = ChannelType* (*)();
    using InitDllFunction = A3d_Channel* (*)();

    // Why OpenFile gave no module: the file is no plug-in at all (no library, or one without
    // GetType and InitDLL: a helper library beside the plug-ins, say), or a plug-in refused.
    enum class OpenFailure { none, notAPlugin, refused };

    // Opens the library at `path` and finds `GetType` and `InitDLL`, after reading its file: a
    // plug-in built against another major version of the SDK or a newer minor one than this
    // host's, one that needs the host's private symbol version, or (on ELF) one that uses a
    // name neither the host's libraries nor a library it names provides, is refused before its
    // entry points are called. Then calls GetType once: an exception from it, or an address
    // outside the library, refuses it too. Null when it is refused or no plug-in; the reason
    // then fills `error` (cut to fit, always terminated) when `error` is not null, and `failure`
    // says which. The caller owns the module and ends it with `delete`, after every instance it
    // created is gone.
    static PluginModule* OpenFile(const char* path, char* error, std::size_t errorSize,
                                  OpenFailure* failure = nullptr);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The library's type record, as its GetType returned it at open (null if it gave none).
    ChannelType* GetType() const { return type_; }
    // A new instance from InitDLL, already told its type; null when InitDLL gave none, threw,
    // or gave a channel that is not what its type claims (CreationProblem says which). The
    // caller owns it and ends it with `delete` (the plug-in's own deleting destructor).
    A3d_Channel* CreateInstance() const;
    // Why the last CreateInstance gave null; empty when InitDLL itself gave null.
    const char* CreationProblem() const { return problem_; }
    // The SDK version the library was built against, from its stamp; false without one.
    bool SdkStamped() const { return stamped_; }
    std::uint32_t SdkVersion(int part) const { return sdk_[part]; }
    // The path it was opened by; the module owns the text.
    const char* Path() const { return path_; }
    // The address of what the library exports as `name` (its channel class's members, say), or
    // null.
    void* FindSymbol(const char* name) const;

private:
    PluginModule() = default;
    char* path_ = nullptr;
    void* handle_ = nullptr;
    ChannelType* type_ = nullptr;
    InitDllFunction initDll_ = nullptr;
    bool stamped_ = false;
    std::uint32_t sdk_[3] = {0, 0, 0};
    mutable char problem_[300] = {};
};

// The file name extension of a plug-in library on this platform, with its dot (".so", ".dll").
const char* PluginFileExtension();

// PluginModule::OpenFile for callers that keep texts in std::string. Outside the class, so that
// the host library exports nothing with a type of the C++ library.
inline std::unique_ptr<PluginModule> OpenPluginModule(const std::string& path, std::string* error,
                                                      PluginModule::OpenFailure* failure = nullptr) {
    char reason[512];
    std::unique_ptr<PluginModule> module(PluginModule::OpenFile(path.c_str(), reason, sizeof reason, failure));
    if (!module && error) *error = reason;
    return module;
}

// The file name of the plug-in library for `typeName` ("Harkport.so", "Harkport.dll").
inline std::string PluginFileName(const std::string& typeName) { return typeName + PluginFileExtension(); }
