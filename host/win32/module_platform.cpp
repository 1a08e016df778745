#include <windows.h>

#include <cstdint>
#include <string>

#include "frame/bounded_copy.h"
#include "host/module_platform.h"

namespace module_platform {

namespace {

// The system's own text for error `code`, after its number ("126: The specified module could
// not be found."); the number alone when the system has no text for it.
std::string ErrorText(DWORD code) {
    std::string text = std::to_string(code);
    char* message = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    if (length && message) {
        while (length && (message[length - 1] == '\n' || message[length - 1] == '\r' || message[length - 1] == ' '))
            --length;
        text += ": " + std::string(message, length);
    }
    if (message) LocalFree(message);
    return text;
}

}  // namespace

void* OpenLibrary(const char* path, char* error, std::size_t errorSize) {
    // The loader wants backslashes. A plug-in's own dependencies are found beside it, and the
    // host's libraries beside the program, as a host that keeps its plug-ins in a folder of
    // their own needs: the library's folder, then the default folders (the program's among
    // them). A Windows without those search flags refuses them; it then looks in the library's
    // folder and the classic places.
    std::string windowsPath = path;
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    const bool inFolder = windowsPath.find('\\') != std::string::npos;
    HMODULE module = nullptr;
    if (inFolder) {
        module = LoadLibraryExA(windowsPath.c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
            module = LoadLibraryExA(windowsPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } else {
        module = LoadLibraryExA(windowsPath.c_str(), nullptr, 0);
    }
    if (!module && error)
        frame::CuttingCopy(error, errorSize, ("LoadLibrary failed: " + ErrorText(GetLastError())).c_str());
    return module;
}

void* FindEntry(void* library, const char* name) {
    // GetProcAddress hands back a generic procedure; the caller casts it to the entry point's type.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool ProvidesInScope(void*, const char*) { return true; }

bool InLibrary(void* library, const void* address, const void*) {
    // A module's handle is the base of its image, whose headers (mapped by the loader) give its size.
    const auto* base = static_cast<const unsigned char*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address), start = reinterpret_cast<std::uintptr_t>(base);
    return at >= start && at - start < nt->OptionalHeader.SizeOfImage;
}

AbortNote::AbortNote(const char*) : previous_(nullptr) {}
AbortNote::~AbortNote() = default;

const char* LibraryExtension() { return ".dll"; }

}  // namespace module_platform
