/*
 * Opens a plug-in with dlopen, looks up its two entry points and closes it again if either is
 * missing; the module then holds the handle until its destructor.
 */
#include <dlfcn.h>

#include "host/module_loader.h"

std::unique_ptr<PluginModule> PluginModule::Open(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps one plug-in's symbols from satisfying another's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    auto getType = reinterpret_cast<GetTypeFunction>(dlsym(handle, "GetType"));
    auto initDll = reinterpret_cast<InitDllFunction>(dlsym(handle, "InitDLL"));
    if (!getType || !initDll) {
        if (error) *error = std::string("lacks the entry point ") + (!getType ? "GetType" : "InitDLL");
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<PluginModule> module(new PluginModule());
    module->path_ = path;
    module->handle_ = handle;
    module->getType_ = getType;
    module->initDll_ = initDll;
    return module;
}

PluginModule::~PluginModule() {
    if (handle_) dlclose(handle_);
}

std::string PluginFileName(const std::string& typeName) { return typeName + ".so"; }
