/*
 * Reads a disk file into a vector of characters, telling folders, other non-files and failures
 * apart by the returned FileRead. ReadWholeFile checks the path's attributes, opens it, checks the
 * handle's type, then gives ReadUpToLimit a lambda around ReadFile. System error codes go through
 * Failed, which turns them into text.
 */
#include "host/file_read.h"

#include <windows.h>

#include <algorithm>

#include "frame/bounded_copy.h"
#include "host/file_read_loop.h"

namespace file_platform {

namespace {

FileRead Failed(DWORD code, char* error, std::size_t size) {
    char reason[256];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        reason, sizeof reason, nullptr);
    // The system's text ends with a line break.
    DWORD end = length;
    while (end > 0 && (reason[end - 1] == '\r' || reason[end - 1] == '\n' || reason[end - 1] == ' ')) --end;
    // FormatMessageA returns 0 when it fails, so end is 0 here and the fixed sentence below is
    // used.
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
    // With a limit of 1000, a 300-byte file claims 300, an empty or 5000-byte one 1000.
    const std::size_t claimed =
        size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) < limit ? static_cast<std::size_t>(size.QuadPart) : limit;
    const FileRead read = ReadUpToLimit(text, claimed, limit, [handle](char* into, std::size_t count) -> long long {
        DWORD got = 0;
        // A DWORD holds 32 bits: uncapped, a count of 4 GiB would become a request for 0 bytes.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        return ReadFile(handle, into, wanted, &got, nullptr) ? static_cast<long long>(got) : -1;
    });
    // The result is built before the destructor of file runs, so CloseHandle cannot replace the
    // error code first.
    return read == FileRead::failed ? Failed(GetLastError(), error, errorSize) : read;
}

}  // namespace file_platform
