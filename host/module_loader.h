#pragma once
#include <cstddef>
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

    // Opens the library at `path` and finds `GetType` and `InitDLL`. Null when it does not load
    // or lacks an entry point; the reason then fills `error` (cut to fit, always terminated) when
    // `error` is not null. The caller owns the module and ends it with `delete`, after every
    // instance it created is gone.
    static PluginModule* OpenFile(const char* path, char* error, std::size_t errorSize);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The library's type record, as its GetType returns it (null if the library gives none).
    ChannelType* GetType() const { return getType_(); }
    // A new instance from InitDLL, already told its type; null when InitDLL gave none. The
    // caller owns it and ends it with `delete` (the plug-in's own deleting destructor).
    A3d_Channel* CreateInstance() const;
    // The path it was opened by; the module owns the text.
    const char* Path() const { return path_; }
    // The address of what the library exports as `name` (its channel class's members, say), or
    // null.
    void* FindSymbol(const char* name) const;

private:
    PluginModule() = default;
    char* path_ = nullptr;
    void* handle_ = nullptr;
    GetTypeFunction getType_ = nullptr;
    InitDllFunction initDll_ = nullptr;
};

// The file name extension of a plug-in library on this platform, with its dot (".so", ".dll").
const char* PluginFileExtension();

// PluginModule::OpenFile for callers that keep texts in std::string. Outside the class, so that
// the host library exports nothing with a type of the C++ library.
inline std::unique_ptr<PluginModule> OpenPluginModule(const std::string& path, std::string* error) {
    char reason[512];
    std::unique_ptr<PluginModule> module(PluginModule::OpenFile(path.c_str(), reason, sizeof reason));
    if (!module && error) *error = reason;
    return module;
}

// The file name of the plug-in library for `typeName` ("Harkport.so", "Harkport.dll").
inline std::string PluginFileName(const std::string& typeName) { return typeName + PluginFileExtension(); }
