/*
 * The POSIX side of putting a finished file in place: a check on what the target is, and a rename
 * that replaces an existing file in one step.
 */
#include "host/file_platform.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frame/bounded_copy.h"

namespace file_platform {

bool ExistsAsOtherThanFile(const char* path) {
    struct stat status;
    // stat follows links, so a link to a regular file counts as a file; a path that cannot be
    // examined gives false.
    return ::stat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

bool MoveIntoPlace(const char* from, const char* to, char* error, std::size_t errorSize) {
    if (std::rename(from, to) == 0) return true;
    if (error) frame::CuttingCopy(error, errorSize, std::strerror(errno));
    return false;
}

}  // namespace file_platform
