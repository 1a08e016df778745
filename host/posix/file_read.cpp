/*
 * Reads a regular file into memory up to a limit and reports folders, other non-files and system
 * errors as separate results. The file is opened first and examined through its descriptor, so the
 * checks and the reads concern the same file even if the path changes meanwhile.
 */
#include "host/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/bounded_copy.h"
#include "host/file_read_loop.h"

namespace file_platform {

namespace {

FileRead Failed(int error, char* text, std::size_t size) {
    frame::CuttingCopy(text, size, std::strerror(error));
    return FileRead::failed;
}

// Closes the file whatever way the read leaves.
struct OpenFile {
    // Owned from the moment it is set; it must be a valid descriptor, hence the check for a failed
    // open before this is built.
    int fd;
    ~OpenFile() { ::close(fd); }
};

}  // namespace

FileRead ReadWholeFile(const char* path, std::size_t limit, std::vector<char>& text, char* error,
                       std::size_t errorSize) {
    text.clear();
    // Without a writer a FIFO would block the open itself; O_NONBLOCK lets fstat see it first.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failed(errno, error, errorSize);
    const OpenFile file{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Failed(errno, error, errorSize);
    if (S_ISDIR(info.st_mode)) return FileRead::folder;
    if (!S_ISREG(info.st_mode)) return FileRead::notAFile;
    // A size of zero or less is passed on as 0.
    const std::size_t claimed = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    const FileRead read = ReadUpToLimit(text, claimed, limit, [fd](char* into, std::size_t count) -> long long {
        ssize_t n;
        // A signal can interrupt a read before any byte arrives; that is no error, so the read is
        // repeated.
        do n = ::read(fd, into, count);
        while (n < 0 && errno == EINTR);
        return n;
    });
    // The error text is made before the descriptor closes on return, so close cannot overwrite
    // errno first.
    return read == FileRead::failed ? Failed(errno, error, errorSize) : read;
}

}  // namespace file_platform
