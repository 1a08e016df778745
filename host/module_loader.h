#pragma once
#include <memory>
#include <string>

#include <a3d/sdk.h>

// A plug-in library opened by path, with its two entry points found by name.
class A3D_API PluginModule {
public:
    using GetTypeFunction = ChannelType* (*)();
    using InitDllFunction = A3d_Channel* (*)();

    // Opens the library at `path` and finds `GetType` and `InitDLL`. Null, with the reason in
    // `error`, when it does not load or lacks an entry point.
    static std::unique_ptr<PluginModule> Open(const std::string& path, std::string* error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The library's type record, as its GetType returns it.
    ChannelType* GetType() const { return getType_(); }
    // A new instance from InitDLL, already told its type; null when InitDLL gave none. The
    // caller owns it and ends it with `delete` (the plug-in's own deleting destructor).
    A3d_Channel* CreateInstance() const;

    const std::string& Path() const { return path_; }
    GetTypeFunction GetTypeEntry() const { return getType_; }
    InitDllFunction InitDllEntry() const { return initDll_; }

private:
    PluginModule() = default;
    std::string path_;
    void* handle_ = nullptr;
    GetTypeFunction getType_ = nullptr;
    InitDllFunction initDll_ = nullptr;
};

// The file name of the plug-in library for `typeName` on this platform ("Harkport.so",
// "Harkport.dll").
A3D_API std::string PluginFileName(const std::string& typeName);
