#include "host/file_read.h"

#include <windows.h>

#include <algorithm>

#include "frame/bounded_copy.h"

namespace file_platform {

namespace {

FileRead Failed(DWORD code, char* error, std::size_t size) {
    char reason[256];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        reason, sizeof reason, nullptr);
    // The system's text ends with a line break.
    DWORD end = length;
    while (end > 0 && (reason[end - 1] == '\r' || reason[end - 1] == '\n' || reason[end - 1] == ' ')) --end;
    reason[end] = '\0';
    frame::CuttingCopy(error, size, end > 0 ? reason : "the file could not be read");
    return FileRead::failed;
}

// Closes the file whatever way the read leaves.
struct OpenFile {
    HANDLE handle;
    ~OpenFile() { CloseHandle(handle); }
};

}  // namespace

FileRead ReadWholeFile(const char* path, std::size_t limit, std::vector<char>& text, char* error,
                       std::size_t errorSize) {
    text.clear();
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(GetLastError(), error, errorSize);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileRead::folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileRead::notAFile;
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed(GetLastError(), error, errorSize);
    const OpenFile file{handle};
    // A named pipe or a console is no file on a disk, and may have no end.
    if (GetFileType(handle) != FILE_TYPE_DISK) return FileRead::notAFile;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return Failed(GetLastError(), error, errorSize);
    const std::size_t claimed =
        size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) < limit ? static_cast<std::size_t>(size.QuadPart) : limit;
    // The size a file claims may change while it is read: at most one byte past the limit is
    // read in any case.
    text.resize(claimed + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > limit) break;
            text.resize(std::min(text.size() * 2, limit + 1));
        }
        const std::size_t wanted = std::min<std::size_t>(text.size() - length, 1u << 30);
        DWORD got = 0;
        if (!ReadFile(handle, text.data() + length, static_cast<DWORD>(wanted), &got, nullptr)) {
            const DWORD reason = GetLastError();
            text.clear();
            return Failed(reason, error, errorSize);
        }
        if (got == 0) break;
        length += got;
    }
    text.resize(length);
    if (length > limit) {
        text.clear();
        return FileRead::tooLarge;
    }
    return FileRead::read;
}

}  // namespace file_platform
