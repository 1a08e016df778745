#include "host/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frame/bounded_copy.h"

namespace file_platform {

namespace {

FileRead Failed(int error, char* text, std::size_t size) {
    frame::CuttingCopy(text, size, std::strerror(error));
    return FileRead::failed;
}

// Closes the file whatever way the read leaves.
struct OpenFile {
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
    // The size a file claims may change while it is read: at most one byte past the limit is
    // read in any case.
    const std::size_t claimed = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    text.resize(std::min(claimed, limit) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > limit) break;
            text.resize(std::min(text.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int reason = errno;
            text.clear();
            return Failed(reason, error, errorSize);
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    text.resize(length);
    if (length > limit) {
        text.clear();
        return FileRead::tooLarge;
    }
    return FileRead::read;
}

}  // namespace file_platform
