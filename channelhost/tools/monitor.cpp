// channelhost monitor PORT [--json] [--match PATTERN] [--bind ADDRESS] [--multicast GROUP]:
// every datagram arriving on the port, as lines.
#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "channelhost/address_match.h"
#include "channelhost/stop_signals.h"
#include "channelhost/tools/osc_describe.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

int Monitor(const MonitorOptions& options) {
    if (!options.match.empty()) {
        if (std::string problem = AddressPatternProblem(options.match); !problem.empty())
            throw ToolError("--match \"" + options.match + "\": " + problem, 2);
    }
    const StopSignals stop;
    UdpListener listener(options.port, options.listen);
    std::fprintf(stderr, "channelhost monitor: listening on UDP port %u; Ctrl-C ends\n", listener.Port());
    DescribeOptions describe;
    describe.format = options.json ? LineFormat::json : LineFormat::text;
    if (!options.match.empty()) describe.match = &options.match;
    ReceivedDatagram datagram;
    std::string lines;
    while (!stop.Requested()) {
        if (!listener.Receive(datagram, stopCheckMilliseconds)) continue;
        lines.clear();
        DescribeDatagram(lines, datagram.bytes.data(), datagram.bytes.size(), AddressText(datagram.from), describe,
                         oscwire::CurrentTimeTag());
        // Each datagram's lines leave at once, whether stdout is a terminal, a pipe or a file.
        errno = 0;
        if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() || std::fflush(stdout) != 0) {
            // A stop while the write waited for a reader that stopped reading ends the monitor
            // as any stop does; what the reader did not take is no failure.
            if (stop.Requested()) {
                __fpurge(stdout);  // else the exit's flush would wait for that reader again
                return 0;
            }
            std::fprintf(stderr, "channelhost monitor: cannot write: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

}  // namespace channelhost::tools
