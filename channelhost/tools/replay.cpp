// channelhost replay FILE HOST PORT [--speed X] [--loop]: the datagrams of a recording, sent
// again with the spacing they arrived with.
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"

namespace channelhost::tools {

namespace {

std::int64_t MonotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A sleep may end a millisecond or more late on a busy machine (measured: 0.2 % of datagrams over
// 1 ms late with 0.3 ms of spinning): sleep until 2 ms before `due`, then spin the rest, so
// that each datagram leaves within about 0.1 ms of its time. The price is a busy core while
// datagrams are less than 2 ms apart. False when a stop was requested.
constexpr std::int64_t spinNanoseconds = 2000000;

bool WaitUntil(std::int64_t due) {
    const std::int64_t wake = due - spinNanoseconds;
    while (MonotonicNanoseconds() < wake) {
        if (StopSignals::Requested()) return false;
        // At most 100 ms at a time, so that Ctrl-C is seen in a long gap.
        std::int64_t until = std::min(wake, MonotonicNanoseconds() + 100000000);
        timespec t{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
    }
    while (MonotonicNanoseconds() < due) {
    }
    return !StopSignals::Requested();
}

}  // namespace

int Replay(const ReplayOptions& options) {
    if (!(options.speed > 0.0) || !std::isfinite(options.speed))
        throw ToolError("--speed must be a number above 0, such as 2 for twice as fast", 2);
    const StopSignals stop;
    prctl(PR_SET_TIMERSLACK, 1);  // sleeps end when asked, not up to 50 µs later
    const Capture capture = ReadCapture(options.path);
    if (capture.skipped > 0)
        std::fprintf(stderr, "channelhost replay: %zu packet%s of %s %s not a whole UDP datagram; left out\n",
                     capture.skipped, capture.skipped == 1 ? "" : "s", options.path.c_str(),
                     capture.skipped == 1 ? "is" : "are");
    if (capture.datagrams.empty()) {
        std::fprintf(stderr, "channelhost replay: %s holds no UDP datagram\n", options.path.c_str());
        return 0;
    }
    UdpSender sender(options.host, options.port);
    const std::int64_t first = capture.datagrams.front().nanoseconds;
    const std::int64_t last = capture.datagrams.back().nanoseconds;
    // A loop starts again one average gap after the last datagram, so that a looped recording
    // keeps its pace across the seam (a second when it holds one datagram).
    const std::size_t n = capture.datagrams.size();
    const std::int64_t seam = n > 1 ? (last - first) / static_cast<std::int64_t>(n - 1) : 1000000000;
    const auto scaled = [&](std::int64_t recorded) {
        return static_cast<std::int64_t>(static_cast<double>(recorded) / options.speed);
    };
    std::size_t sent = 0;
    std::int64_t start = MonotonicNanoseconds();
    do {
        for (const RecordedDatagram& d : capture.datagrams) {
            // A recording's times may step back (a clock set during it): such a datagram goes at once.
            const std::int64_t offset = std::max<std::int64_t>(0, d.nanoseconds - first);
            if (!WaitUntil(start + scaled(offset))) break;
            sender.Send(d.bytes.data(), d.bytes.size());
            ++sent;
        }
        start += scaled(std::max<std::int64_t>(0, last - first) + seam);
    } while (options.loop && !StopSignals::Requested());
    std::fprintf(stderr, "channelhost replay: %zu datagram%s sent to %s\n", sent, sent == 1 ? "" : "s",
                 AddressText(sender.Destination()).c_str());
    return 0;
}

}  // namespace channelhost::tools
