// channelhost monitor PORT [--json]: every datagram arriving on the port, as lines.
#include <cstdio>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/osc_describe.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

// How long a wait for a datagram lasts before the stop request is looked at again.
constexpr int stopCheckMilliseconds = 200;

int Monitor(const MonitorOptions& options) {
    const StopSignals stop;
    UdpListener listener(options.port);
    std::fprintf(stderr, "channelhost monitor: listening on UDP port %u; Ctrl-C ends\n", listener.Port());
    const LineFormat format = options.json ? LineFormat::json : LineFormat::text;
    ReceivedDatagram datagram;
    std::string lines;
    while (!stop.Requested()) {
        if (!listener.Receive(datagram, stopCheckMilliseconds)) continue;
        lines.clear();
        DescribeDatagram(lines, datagram.bytes.data(), datagram.bytes.size(), AddressText(datagram.from), format,
                         oscwire::CurrentTimeTag());
        // Each datagram's lines leave at once, whether stdout is a terminal, a pipe or a file.
        if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() || std::fflush(stdout) != 0) {
            std::perror("channelhost monitor: cannot write");
            return 1;
        }
    }
    return 0;
}

}  // namespace channelhost::tools
