#pragma once
#include <cstdint>
#include <cstring>

namespace texture {

// A colour value as the byte Dotdabber stores: the value times 255, truncated toward zero to a
// signed 32-bit integer, its low 8 bits; a product outside the 32-bit range, an infinity or a
// value that is not a number gives 0. No clamping: 1.5 gives 126, -0.5 gives 129.
//
// Worked out on the float's bits with integers alone, so that the result cannot depend on how
// the processor rounds. On 32-bit Windows the floating-point product is made on the x87, whose
// precision control Direct3D sets to single precision when a host creates its device without
// D3DCREATE_FPU_PRESERVE (and may set again at any call into it): 257/255 times 255 then rounds
// up to 257 before the truncation and gives 1 instead of 0. The product of a float's 24-bit
// mantissa and 255 needs no more than 32 bits, so the integer product here is exact, as the
// double-precision product is.
inline std::uint8_t ColourByte(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t biasedExponent = (bits >> 23) & 0xFFu;
    if (biasedExponent == 0xFFu) return 0;  // an infinity or not a number
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (biasedExponent != 0) mantissa |= 0x800000u;
    // |value| = mantissa * 2^shift; the product with 255 is below 2^32.
    const int shift = static_cast<int>(biasedExponent == 0 ? 1 : biasedExponent) - 127 - 23;
    const std::uint64_t product = static_cast<std::uint64_t>(mantissa) * 255u;
    std::uint64_t magnitude;
    if (shift > 0) {
        return 0;  // 2^24 or more, times 255: past 2^31
    } else if (shift == 0) {
        magnitude = product;
    } else {
        magnitude = shift <= -64 ? 0 : product >> -shift;  // truncation toward zero
    }
    const bool negative = (bits >> 31) != 0;
    // The signed 32-bit range: up to 2^31 - 1, down to -2^31 (whose low byte is 0 as well).
    if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) return 0;
    const std::uint32_t low = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::uint8_t>((negative ? 0u - low : low) & 0xFFu);
}

}  // namespace texture
