// channelhost monitor PORT|URL [--json] [--time FORM] [--match PATTERN] [--bind ADDRESS]
// [--multicast GROUP]: every packet arriving on the port, as lines.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "channelhost/address_match.h"
#include "channelhost/stop_signals.h"
#include "channelhost/tools/osc_describe.h"
#include "channelhost/tools/tools.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

void PrintNotices(const char* tool, PacketListener& listener) {
    for (const std::string& n : listener.TakeNotices()) std::fprintf(stderr, "channelhost %s: %s\n", tool, n.c_str());
}

namespace {

// Whether the reader of stdout went away (a pipe whose reading end closed, `| head -1`), so that
// a quiet port does not keep a monitor nobody reads running.
bool ReaderGone() {
    pollfd out{STDOUT_FILENO, 0, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLNVAL)) != 0;
}

enum class Written { all, stopped, failed };

Written WriteAll(const std::string& text, const StopSignals& stop) {
    for (std::size_t done = 0; done < text.size();) {
        if (stop.Requested()) return Written::stopped;
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) return Written::stopped;
        return Written::failed;
    }
    return Written::all;
}

}  // namespace

int Monitor(const MonitorOptions& options) {
    if (!options.match.empty()) {
        if (std::string problem = AddressPatternProblem(options.match); !problem.empty())
            throw ToolError("--match \"" + options.match + "\": " + problem, 2);
    }
    const StopSignals stop;
    const std::unique_ptr<PacketListener> listener = Listen(options.where, options.listen);
    std::fprintf(stderr, "channelhost monitor: listening on %s; Ctrl-C ends\n", listener->Describe().c_str());
    // A pattern is matched against whole addresses, which begin with '/': "*" or "fader1" is a
    // mistake the monitor would otherwise answer with silence.
    if (!options.match.empty() && options.match[0] != oscwire::messageStart)
        std::fprintf(stderr,
                     "channelhost monitor: warning: --match \"%s\" matches no message: an OSC address begins with "
                     "'/' (try \"/%s\")\n",
                     options.match.c_str(), options.match.c_str());
    DescribeOptions describe;
    describe.format = options.json ? LineFormat::json : LineFormat::text;
    if (!options.match.empty()) describe.match = &options.match;
    timespec start{};
    clock_gettime(CLOCK_REALTIME, &start);
    std::string lines;
    while (!stop.Requested()) {
        const std::size_t n = listener->Receive(stopCheckMilliseconds);
        PrintNotices("monitor", *listener);
        if (n == 0) {
            if (ReaderGone()) return 0;
            continue;
        }
        lines.clear();
        const std::uint64_t now = oscwire::CurrentTimeTag();
        for (std::size_t i = 0; i < n; ++i) {
            const ReceivedPacket& p = listener->Packet(i);
            describe.time = ArrivalText(p.arrival, options.time, start, describe.timeIsNumber);
            DescribeDatagram(lines, p.data, p.size, AddressText(p.from), describe, now);
        }
        // Each batch's lines leave at once, whether stdout is a terminal, a pipe or a file,
        // written with the system's own call: a stop or a reader that went away ends the monitor
        // between any two parts of a write, where stdio would go on writing the rest and wait
        // for a reader that stopped reading.
        switch (WriteAll(lines, stop)) {
            case Written::all: break;
            // A stop while the write waited for a reader that stopped reading ends the monitor
            // as any stop does, and a reader that went away (`| head -1`) ends it as quietly:
            // what nobody reads is no failure.
            case Written::stopped: return 0;
            case Written::failed:
                std::fprintf(stderr, "channelhost monitor: cannot write: %s\n", std::strerror(errno));
                return 1;
        }
    }
    return 0;
}

}  // namespace channelhost::tools
