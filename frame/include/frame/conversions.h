#pragma once
#include <cstdint>

namespace frame {

// A float truncated toward zero to a signed 32-bit integer the way the field machines' processors
// convert: a value outside the 32-bit range, or one that is not a number, gives the most negative
// integer (whose low 16 and low 8 bits are zero).
inline std::int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// The low 16 bits of such a conversion, as ports and modes take them.
inline std::uint16_t LowUnsigned16(double value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(TruncateToInt32(value)) & 0xFFFFu);
}
inline std::int16_t LowSigned16(double value) { return static_cast<std::int16_t>(LowUnsigned16(value)); }

}  // namespace frame
