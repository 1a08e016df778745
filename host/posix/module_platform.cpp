#include <dlfcn.h>

#include "frame/bounded_copy.h"
#include "host/module_platform.h"

namespace module_platform {

void* OpenLibrary(const char* path, char* error, std::size_t errorSize) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) frame::CuttingCopy(error, errorSize, dlerror());
    return handle;
}

void* FindEntry(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

const char* LibraryExtension() { return ".so"; }

}  // namespace module_platform
