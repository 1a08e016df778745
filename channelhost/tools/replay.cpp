// channelhost replay FILE HOST PORT [--speed X] [--loop]: the datagrams of a recording, sent
// again with the spacing they arrived with, read from the file as they go.
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/progress.h"
#include "channelhost/tools/replay_schedule.h"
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

namespace {


}  // namespace

int Replay(const ReplayOptions& options) {
    if (!(options.speed > 0.0) || !std::isfinite(options.speed))
        throw ToolError("--speed must be a number above 0, such as 2 for twice as fast", 2);
    const StopSignals stop;
    prctl(PR_SET_TIMERSLACK, 1);  // sleeps end when asked, not up to 50 µs later
    auto reader = std::make_unique<CaptureReader>(options.path);
    UdpSender sender(options.host, options.port);
    RunningCount progress("channelhost replay", "sent");
    ReplaySchedule schedule(options.speed);
    std::size_t sent = 0;
    std::size_t tooLarge = 0;
    bool stopped = false;
    RecordedDatagram d;
    const auto summary = [&] {
        progress.Clear();
        std::fprintf(stderr, "channelhost replay: %s sent to %s\n", Plural(sent, "datagram", "datagrams").c_str(),
                     AddressText(sender.Destination()).c_str());
    };
    try {
        for (bool firstPass = true; !stopped; firstPass = false) {
            std::size_t inPass = 0;
            while (reader->Next(d)) {
                // What IPv4 cannot carry (an IPv6 datagram of 65,508 bytes or more) is left out;
                // the replay goes on.
                if (d.bytes.size() > maxUdpPayload) {
                    tooLarge += firstPass ? 1 : 0;
                    continue;
                }
                ++inPass;
                if (!WaitUntil(schedule.Due(d.nanoseconds, MonotonicNanoseconds()))) {
                    stopped = true;
                    break;
                }
                sender.SendOne(d.bytes.data(), d.bytes.size());
                ++sent;
                progress.Show(sent);
            }
            if (firstPass) {
                progress.Clear();
                if (!reader->Cut().empty())
                    std::fprintf(stderr, "channelhost replay: warning: %s is cut short after %s (%s); sent up to the cut\n",
                                 options.path.c_str(), Plural(inPass, "datagram", "datagrams").c_str(),
                                 reader->Cut().c_str());
                if (reader->Skipped() > 0)
                    std::fprintf(stderr, "channelhost replay: %s of %s %s not a whole UDP datagram; left out\n",
                                 Plural(reader->Skipped(), "packet", "packets").c_str(), options.path.c_str(),
                                 reader->Skipped() == 1 ? "is" : "are");
                if (tooLarge > 0)
                    std::fprintf(stderr,
                                 "channelhost replay: %s of %s %s larger than the %zu bytes UDP carries over IPv4; left out\n",
                                 Plural(tooLarge, "datagram", "datagrams").c_str(), options.path.c_str(),
                                 tooLarge == 1 ? "is" : "are", maxUdpPayload);
                if (sent == 0 && !stopped) {
                    std::fprintf(stderr, "channelhost replay: %s holds no UDP datagram to send\n", options.path.c_str());
                    return 0;
                }
            }
            if (!options.loop || stopped || inPass == 0) break;
            schedule.EndPass();
            reader = std::make_unique<CaptureReader>(options.path);
        }
    } catch (const ToolError&) {
        summary();
        throw;
    }
    summary();
    return 0;
}

}  // namespace channelhost::tools
