#pragma once
// GUIDs, and the type GUIDs by which a child slot names the host type it accepts.
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
// On Windows the platform's own GUID, with its == and != (all 16 bytes equal).
#  include <guiddef.h>
#else
// The standard 16-byte GUID structure: a 32-bit, two 16-bit and eight 8-bit fields, the first
// three in the machine's byte order.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// Two GUIDs are the same exactly when all 16 bytes are.
inline bool operator==(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif

// A slot of this type accepts a child of any type.
inline constexpr GUID anyTypeGuid{0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}};
// The host's data types ("Value", "Text", "Buffer", "Value Vector", "Matrix", "Texture").
inline constexpr GUID valueTypeGuid{0xBE69CCC4, 0xCFC1, 0x4362, {0xAC, 0x81, 0x76, 0x7D, 0x19, 0x9B, 0xBF, 0xC3}};
inline constexpr GUID textTypeGuid{0x6E6FB247, 0x4627, 0x4FBE, {0x89, 0x73, 0x48, 0x34, 0x4F, 0x23, 0x88, 0x1E}};
inline constexpr GUID bufferTypeGuid{0xE34823CE, 0x646E, 0x46FE, {0x8B, 0x36, 0x0B, 0x94, 0x83, 0xAB, 0xB6, 0xF5}};
inline constexpr GUID vectorTypeGuid{0x9D045960, 0xEAC2, 0x4C40, {0x9B, 0xBF, 0x10, 0xF3, 0x2F, 0x7F, 0xA3, 0x05}};
inline constexpr GUID matrixTypeGuid{0x2F605354, 0x314D, 0x4775, {0x86, 0xE4, 0x1F, 0x73, 0x35, 0x50, 0xB2, 0x27}};
inline constexpr GUID textureTypeGuid{0xBC052C38, 0x2D5D, 0x4F0C, {0xA0, 0xCA, 0x65, 0x4D, 0x0A, 0xFC, 0x58, 0x4A}};
// All zero bytes, as the spare GUID of a slot definition holds.
inline constexpr GUID nullGuid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
