#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "udp/udp_constants.h"

// How the monitor shows a datagram: one line per OSC message in it, a bundle's messages each with
// the time tags of the bundles around them, and a datagram that is not OSC, or is broken, cut
// short or larger than a channel reads, as one line saying so with its first bytes in hex.
namespace channelhost::tools {

enum class LineFormat {
    text,  // [ARRIVAL] FROM [#bundle TIME (IN) ...] ADDRESS TYPES ARGS...
    json,  // {["time": ARRIVAL, ]"from": FROM, "address": ..., "types": ..., "args": [...], "bundle": [T, ...]}
};

// How a line gives the arrival time of its datagram.
enum class TimeForm {
    utc,      // 2027-01-03T10:54:09.123456Z
    local,    // 2027-01-03T11:54:09.123456+01:00
    unix,     // 1798973649.123456, seconds since 1970
    osc,      // e56c2d91.1f9a6b50, an OSC time tag's seconds and fraction in hex, as oscdump writes it
    elapsed,  // 12.000123, seconds since the monitor began
    none,     // no time: the line begins with the sender
};
// The form a --time word names; ToolError (exit 2) for another word.
TimeForm ParseTimeForm(const std::string& word);
inline constexpr const char* timeFormWords = "utc, local, unix, osc, elapsed or none";
// The arrival time `t` as a line shows it (`start`: when the monitor began, for elapsed); empty
// for none. `isNumber`: JSON writes it as a number rather than a string.
std::string ArrivalText(const timespec& t, TimeForm form, const timespec& start, bool& isNumber);

// Bytes shown in hex of a datagram that is not shown as OSC.
inline constexpr std::size_t hexShown = 64;
// The largest datagram the channels read; a larger one is shown as oversized.
inline constexpr std::size_t channelDatagramLimit = udp::receiveAreaSize;
// Bundles nested deeper than this are shown as broken rather than walked, so that no datagram can
// make the walk's memory or time grow beyond a bound.
inline constexpr int maxBundleDepth = 64;

struct DescribeOptions {
    LineFormat format = LineFormat::text;
    // An OSC address pattern, or null: with one, only the messages whose address it matches get
    // a line, and datagrams that are not readable OSC get none.
    const std::string* match = nullptr;
    // The arrival time as the line's first word (JSON: its "time"), or empty for none.
    std::string time;
    bool timeIsNumber = false;
};

// Appends the lines of the `size` bytes at `data`, received from `from` ("127.0.0.1:50123"), each
// ending in a newline. `now` is the current time as an OSC time tag, for "seconds from now".
// Never throws for any bytes.
//
// What OSC leaves to a reader's judgement is decided so: a message that can be read whole but
// breaks a rule that does not change its meaning (padding bytes that are not zero, bytes after
// the last argument, more than the 1518 bytes a channel reads) is shown with a warning; a
// size that is not a multiple of 4 (of the datagram or of a bundle element) makes that packet
// an error line, as a cut one is, and the walk goes on with the next element.
void DescribeDatagram(std::string& out, const std::uint8_t* data, std::size_t size, const std::string& from,
                      const DescribeOptions& options, std::uint64_t now);
inline void DescribeDatagram(std::string& out, const std::uint8_t* data, std::size_t size, const std::string& from,
                             LineFormat format, std::uint64_t now) {
    DescribeOptions options;
    options.format = format;
    DescribeDatagram(out, data, size, from, options, now);
}

// A time tag as the monitor writes it: "immediately" for 1, else the UTC time with microseconds,
// "2026-12-23T19:51:05.250000Z".
std::string TimeTagText(std::uint64_t tag);

}  // namespace channelhost::tools
