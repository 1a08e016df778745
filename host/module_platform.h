#pragma once
#include <cstddef>

// What opening a shared library takes on one platform: posix/ and win32/ implement it, and the
// module loader above it has no #ifdef.
namespace module_platform {

// The library at `path`, or null with the system's reason in `error` (cut to `errorSize`).
void* OpenLibrary(const char* path, char* error, std::size_t errorSize);
// The address of the exported function `name`, or null.
void* FindEntry(void* library, const char* name);
void CloseLibrary(void* library);
// ".so", ".dll".
const char* LibraryExtension();

}  // namespace module_platform
