#pragma once
#include <cstddef>
#include <vector>

// Reading a file whole, on one platform (posix/, win32/), as channelhost reads a graph file. A
// host-side part beside the host library, not in it: no plug-in reads files through the host.
namespace file_platform {

enum class FileRead {
    read,      // the whole file is in `text`
    failed,    // the system refused it (missing, not readable, ...); its reason is in `error`
    folder,    // a folder, not a file
    notAFile,  // a device, a FIFO or a socket: it has no end to wait for
    tooLarge,  // more than `limit` bytes
};

// Reads the file at `path` into `text` (replacing what it held), refusing anything but a
// regular file of at most `limit` bytes before reading it. Never waits for a writer: a FIFO is
// refused, not read. At most `limit` + 1 bytes are read, also from a file that grows meanwhile.
// On `failed`, `error` holds the system's words, cut to `errorSize`.
FileRead ReadWholeFile(const char* path, std::size_t limit, std::vector<char>& text, char* error,
                       std::size_t errorSize);

}  // namespace file_platform
