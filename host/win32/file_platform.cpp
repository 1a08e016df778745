#include "host/file_platform.h"

#include <windows.h>

#include "frame/bounded_copy.h"

namespace file_platform {

bool ExistsAsOtherThanFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

// The C library's rename refuses a target that exists on Windows; the system's own move replaces
// it.
bool MoveIntoPlace(const char* from, const char* to, char* error, std::size_t errorSize) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    if (error) {
        char reason[256];
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                            GetLastError(), 0, reason, sizeof reason, nullptr);
        // The system's text ends with a line break.
        DWORD end = length;
        while (end > 0 && (reason[end - 1] == '\r' || reason[end - 1] == '\n' || reason[end - 1] == ' ')) --end;
        reason[end] = '\0';
        frame::CuttingCopy(error, errorSize, end > 0 ? reason : "the file could not be moved into place");
    }
    return false;
}

}  // namespace file_platform
