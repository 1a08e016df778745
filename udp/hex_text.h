#pragma once
// Bytes as hex text, two digits a byte without separators: what the readers write of a datagram
// (hexdump) and what channelhost prints of a Buffer or of a datagram it cannot read. Written
// into the caller's storage, so that an evaluation allocates nothing.
#include <cstddef>
#include <cstdint>

namespace udp {

enum class HexLetters { upper, lower };

// Writes the 2 × `count` digits of the `count` bytes at `data` to `out`, without a terminating
// zero.
inline void WriteHex(char* out, const std::uint8_t* data, std::size_t count, HexLetters letters = HexLetters::upper) {
    const char* digits = letters == HexLetters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0F];
    }
}

}  // namespace udp
