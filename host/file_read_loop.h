#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "host/file_read.h"

// What both platforms' whole-file reads share once the file is open: the read into a growing
// buffer that never holds more than one byte past the limit.
namespace file_platform {

// Reads with `readSome(into, count)` (the bytes it read, 0 at the end of the file, below 0 when
// the system refused) into `text`, starting with room for `claimed` bytes, the size the file
// claims (a file may grow or shrink while it is read). `failed` leaves `text` empty and the
// system's reason where `readSome` left it (errno, GetLastError).
template <class ReadSome>
FileRead ReadUpToLimit(std::vector<char>& text, std::size_t claimed, std::size_t limit, ReadSome readSome) {
    text.resize(std::min(claimed, limit) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > limit) break;
            text.resize(std::min(text.size() * 2, limit + 1));
        }
        const long long n = readSome(text.data() + length, text.size() - length);
        if (n < 0) {
            text.clear();
            return FileRead::failed;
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
