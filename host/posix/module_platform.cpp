#include <cxxabi.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "frame/bounded_copy.h"
#include "host/module_platform.h"

namespace module_platform {
namespace {

// The loader's reason, and for a name it could not find its C++ reading and what it means: a
// plug-in that uses a name of the host's own (one outside the SDK) or of a library it does not
// bring fails here, since the host's libraries give plug-ins the SDK's names alone.
std::string Reason(const char* loaderText) {
    std::string reason = loaderText ? loaderText : "cannot load";
    const std::string marker = "undefined symbol: ";
    const std::size_t at = reason.find(marker);
    if (at == std::string::npos) return reason;
    std::string symbol = reason.substr(at + marker.size());
    const std::size_t end = symbol.find_first_of(", \t");
    if (end != std::string::npos) symbol.erase(end);
    int status = 0;
    char* readable = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (status == 0 && readable) reason += " (" + std::string(readable) + ")";
    std::free(readable);
    return reason + ": the plug-in uses a name that neither the host's libraries give plug-ins (the SDK's alone) nor a "
                    "library of its own provides";
}

}  // namespace

void* OpenLibrary(const char* path, char* error, std::size_t errorSize) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        try {
            frame::CuttingCopy(error, errorSize, Reason(dlerror()).c_str());
        } catch (...) {
            frame::CuttingCopy(error, errorSize, "cannot load (out of memory)");
        }
    }
    return handle;
}

void* FindEntry(void* library, const char* name) { return dlsym(library, name); }

bool ProvidesInScope(void* library, const char* name) {
    if (dlsym(library, name)) return true;
    // Bound elsewhere: allowed only where the program itself defines it (a sanitizer's run-time,
    // which it exports to every module), not a library the program happens to link.
    Dl_info where{}, program{};
    void* bound = dlsym(RTLD_DEFAULT, name);
    return bound && dladdr(bound, &where) && dladdr(reinterpret_cast<void*>(&ProvidesInScope), &program) &&
           where.dli_fbase == program.dli_fbase;
}

bool InLibrary(void* library, const void* address, const void* knownAddress) {
    Dl_info at{}, known{};
    (void)library;
    return dladdr(address, &at) != 0 && dladdr(knownAddress, &known) != 0 && at.dli_fbase == known.dli_fbase;
}

namespace {
char abortLine[600];
std::size_t abortLength = 0;

void OnAbort(int) {
    if (abortLength) (void)!::write(2, abortLine, abortLength);
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
}

// The handler the note replaced (the host's calls into a plug-in do not nest).
struct sigaction previousAction;

}  // namespace

AbortNote::AbortNote(const char* line) : previous_(nullptr) {
    frame::CuttingCopy(abortLine, sizeof abortLine - 1, line);
    abortLength = std::strlen(abortLine);
    abortLine[abortLength++] = '\n';
    struct sigaction action {};
    action.sa_handler = OnAbort;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGABRT, &action, &previousAction) == 0) previous_ = &previousAction;
}

AbortNote::~AbortNote() {
    abortLength = 0;
    if (previous_) ::sigaction(SIGABRT, static_cast<struct sigaction*>(previous_), nullptr);
}

void CloseLibrary(void* library) { dlclose(library); }

const char* LibraryExtension() { return ".so"; }

}  // namespace module_platform
