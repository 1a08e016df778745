#pragma once
#include <cstddef>
#include <cstring>

namespace frame {

// The only way text enters a fixed-size field. The text fits when it and its terminating zero
// fit into `size` bytes; a text that does not fit is refused and leaves the field empty (a null
// text counts as empty). True when the whole text was copied.
inline bool BoundedCopy(char* dest, std::size_t size, const char* text) {
    if (size == 0) return false;
    dest[0] = '\0';
    if (!text) return true;
    std::size_t length = ::strnlen(text, size);
    if (length >= size) return false;
    std::memcpy(dest, text, length + 1);
    return true;
}

template <std::size_t N>
inline bool BoundedCopy(char (&dest)[N], const char* text) {
    return BoundedCopy(dest, N, text);
}

// The same for a text that lies in a byte range: it ends at the first zero byte or at the end
// of the range, whichever comes first, so nothing past `available` bytes is ever read.
inline bool BoundedCopyFrom(char* dest, std::size_t size, const void* bytes, std::size_t available) {
    if (size == 0) return false;
    dest[0] = '\0';
    if (!bytes) return true;
    const char* text = static_cast<const char*>(bytes);
    const void* zero = std::memchr(text, 0, available);
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : available;
    if (length >= size) return false;
    std::memcpy(dest, text, length);
    dest[length] = '\0';
    return true;
}

template <std::size_t N>
inline bool BoundedCopyFrom(char (&dest)[N], const void* bytes, std::size_t available) {
    return BoundedCopyFrom(dest, N, bytes, available);
}

// A copy that cuts instead of refusing: at most size - 1 characters, always terminated.
inline void CuttingCopy(char* dest, std::size_t size, const char* text) {
    if (size == 0) return;
    std::size_t length = text ? ::strnlen(text, size - 1) : 0;
    if (length) std::memcpy(dest, text, length);
    dest[length] = '\0';
}

}  // namespace frame
