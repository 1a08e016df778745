#include <windows.h>

#include <string>

#include "host/module_loader.h"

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

template <typename Function>
Function Entry(HMODULE module, const char* name) {
    // GetProcAddress hands back a generic procedure; the entry points are plain functions
    // without arguments, so the cast through an untyped pointer is exact.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::unique_ptr<PluginModule> PluginModule::Open(const std::string& path, std::string* error) {
    // The loader wants backslashes; a path with a folder also lets the library's own
    // dependencies be found beside it rather than beside the program.
    std::string windowsPath = path;
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    DWORD flags = windowsPath.find('\\') != std::string::npos ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    HMODULE module = LoadLibraryExA(windowsPath.c_str(), nullptr, flags);
    if (!module) {
        if (error) *error = "LoadLibrary failed: " + ErrorText(GetLastError());
        return nullptr;
    }
    auto getType = Entry<GetTypeFunction>(module, "GetType");
    auto initDll = Entry<InitDllFunction>(module, "InitDLL");
    if (!getType || !initDll) {
        if (error) *error = std::string("lacks the entry point ") + (!getType ? "GetType" : "InitDLL");
        FreeLibrary(module);
        return nullptr;
    }
    std::unique_ptr<PluginModule> loaded(new PluginModule());
    loaded->path_ = path;
    loaded->handle_ = module;
    loaded->getType_ = getType;
    loaded->initDll_ = initDll;
    return loaded;
}

PluginModule::~PluginModule() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

std::string PluginFileName(const std::string& typeName) { return typeName + ".dll"; }
