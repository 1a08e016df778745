/*
 * Turns a GUID into its 36-character text and back. The parser first gathers the digits into
 * sixteen bytes in text order and then builds the fields by shifting, so the result does not
 * depend on the machine's byte order. It writes `out` only after the whole text has passed, so a
 * refused text leaves it untouched.
 */
#include "host/guid_text.h"

#include <cstdint>
#include <cstdio>

namespace host {

void FormatGuid(const GUID& g, char (&out)[37]) {
    std::snprintf(out, sizeof out, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
}

namespace {
// The -1 also covers the terminating zero, which stops ParseGuid at the end of a short text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool ParseGuid(const char* text, GUID& out) {
    if (!text) return false;
    bool braced = text[0] == '{';
    const char* p = braced ? text + 1 : text;
    // 32 hexadecimal digits in groups of 8-4-4-4-12.
    std::uint8_t bytes[16];
    int digits = 0;
    for (int i = 0; i < 36; ++i) {
        char c = p[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
            continue;
        }
        int d = HexDigit(c);
        if (d < 0) return false;
        // An even digit sets the high half and the next one fills the low half: "BE" gives 0xB0,
        // then 0xBE.
        if (digits % 2 == 0) bytes[digits / 2] = static_cast<std::uint8_t>(d << 4);
        else bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] | d);
        ++digits;
    }
    const char* end = p + 36;
    if (braced) {
        if (*end != '}') return false;
        ++end;
    }
    if (*end != '\0') return false;
    out.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    out.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    out.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
    return true;
}

}  // namespace host
