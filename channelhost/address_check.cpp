/*
 * Checks an IP text and a port number and words a warning for a value that does not fit; an empty
 * string means there is nothing to report. The checks are independent and keep no state.
 */
#include "channelhost/address_check.h"

#include <cmath>
#include <cstdint>

#include "channelhost/problems.h"
#include "channelhost/text_format.h"
#include "frame/conversions.h"

namespace channelhost {

namespace {
// Four decimal numbers from 0 to 255 between three dots, as "127.0.0.1".
bool IsDottedIpv4(const char* text) {
    int parts = 0;
    const char* p = text;
    while (true) {
        int digits = 0;
        int value = 0;
        // Reading up to four digits lets "1234" be refused by its count, while value stays at most
        // 9999.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        // The end counts only after a number: "1.2.3" stops with three parts, and "1.2.3.4." fails
        // at the last dot.
        if (*p == '\0') return parts == 4;
        if (*p != '.' || parts == 4) return false;
        ++p;
    }
}
}  // namespace

std::string IpWarning(const char* ip) {
    if (IsDottedIpv4(ip)) return "";
    return "the IP " + Quoted(ip) + " is not four dotted numbers; the channel takes an IPv4 address in numbers only "
           "(127.0.0.1 for this machine), no host name";
}

std::string PortWarning(float port) {
    // NaN fails these comparisons and so gets a warning too.
    if (port >= 0.0f && port <= 65535.0f && std::floor(port) == port) return "";
    std::string text;
    AppendNumber(text, port);
    // NaN and the infinities leave here, before the conversion to an integer.
    if (!std::isfinite(port)) return "the port " + text + " is no port number; ports are whole numbers from 0 to 65535";
    // What the channel makes of the value, by the same conversion.
    std::uint16_t used = frame::LowUnsigned16(port);
    std::string warning = "the port " + text + " is not a whole number from 0 to 65535; the channel would use " +
                          std::to_string(used);
    return warning;
}

}  // namespace channelhost
