/*
 * Opens a plug-in library through module_platform and turns it into a module that can make
 * channels. OpenFile builds the module last, after the library is open, both entry points are
 * found and the path is copied, so CreateInstance can call them without checks. The destructor
 * closes the library, and with it the code its instances run on.
 */
#include "host/module_loader.h"

#include <cstdlib>
#include <cstring>

#include "frame/bounded_copy.h"
#include "host/module_platform.h"

PluginModule* PluginModule::OpenFile(const char* path, char* error, std::size_t errorSize) {
    // Emptied first, so a successful open leaves an empty text.
    if (error && errorSize) error[0] = '\0';
    void* handle = module_platform::OpenLibrary(path, error, errorSize);
    if (!handle) return nullptr;
    // The entry points are plain functions without arguments, so the cast from the untyped
    // address is exact.
    auto getType = reinterpret_cast<GetTypeFunction>(module_platform::FindEntry(handle, "GetType"));
    auto initDll = reinterpret_cast<InitDllFunction>(module_platform::FindEntry(handle, "InitDLL"));
    // Stays null when an entry point is missing or malloc fails, so both cases share the one exit
    // below that closes the library again.
    char* copy = (getType && initDll) ? static_cast<char*>(std::malloc(std::strlen(path) + 1)) : nullptr;
    if (!copy) {
        if (error)
            frame::CuttingCopy(error, errorSize,
                               !getType   ? "lacks the entry point GetType"
                               : !initDll ? "lacks the entry point InitDLL"
                                          : "out of memory");
        module_platform::CloseLibrary(handle);
        return nullptr;
    }
    std::memcpy(copy, path, std::strlen(path) + 1);
    PluginModule* module = new PluginModule();
    module->path_ = copy;
    module->handle_ = handle;
    module->getType_ = getType;
    module->initDll_ = initDll;
    return module;
}

PluginModule::~PluginModule() {
    if (handle_) module_platform::CloseLibrary(handle_);
    std::free(path_);
}

A3d_Channel* PluginModule::CreateInstance() const {
    A3d_Channel* instance = initDll_();
    if (instance) instance->SetChannelInterfaceType(*getType_());
    return instance;
}

void* PluginModule::FindSymbol(const char* name) const { return module_platform::FindEntry(handle_, name); }

const char* PluginFileExtension() { return module_platform::LibraryExtension(); }
