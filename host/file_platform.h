#pragma once
#include <cstddef>

// What writing a file into place takes on one platform: posix/ and win32/ implement it, and the
// texture stand-in above it has no #ifdef.
namespace file_platform {

// Whether `path` names something that exists and is not a regular file (a folder, a device, a
// FIFO): renaming over it would replace it rather than write into it.
bool ExistsAsOtherThanFile(const char* path);
// Moves the file `from` to `to` in one step, replacing a file already there. False, with the
// system's reason in `error` (cut to `errorSize`), when it cannot.
bool MoveIntoPlace(const char* from, const char* to, char* error, std::size_t errorSize);

}  // namespace file_platform
