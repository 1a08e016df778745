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
// Whether `library` or a library it depends on (its own scope) defines `name`, or the program
// itself does (not a library the program links). Where libraries name the library of each
// import (Windows), always true.
bool ProvidesInScope(void* library, const char* name);
// Whether `address` lies in the image of `library` (whose code holds `knownAddress`, an entry
// point of it), without reading it.
bool InLibrary(void* library, const void* address, const void* knownAddress);

// While one lives, an abort (an exception that could not reach the host's handler: a plug-in on
// another C++ library's run-time) first writes `line` to stderr, so that the end names the file.
class AbortNote {
public:
    explicit AbortNote(const char* line);
    ~AbortNote();
    AbortNote(const AbortNote&) = delete;
    AbortNote& operator=(const AbortNote&) = delete;

private:
    void* previous_;
};

}  // namespace module_platform
