// channelhost record PORT FILE: every datagram arriving on the port, kept in a pcap file.
#include <cstdio>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"

namespace channelhost::tools {

int Record(std::uint16_t port, const std::string& path) {
    const StopSignals stop;
    UdpListener listener(port);
    CaptureWriter writer(path);
    std::fprintf(stderr, "channelhost record: recording UDP port %u into %s; Ctrl-C ends\n", listener.Port(),
                 path.c_str());
    ReceivedDatagram datagram;
    RecordedDatagram recorded;
    std::size_t count = 0;
    while (!stop.Requested()) {
        if (!listener.Receive(datagram, 200)) continue;  // a short wait, to see Ctrl-C
        recorded.nanoseconds = static_cast<std::int64_t>(datagram.arrival.tv_sec) * 1000000000 + datagram.arrival.tv_nsec;
        recorded.from = datagram.from;
        recorded.to = datagram.to;
        recorded.bytes.swap(datagram.bytes);
        writer.Write(recorded);
        ++count;
    }
    std::fprintf(stderr, "channelhost record: %zu datagram%s recorded into %s\n", count, count == 1 ? "" : "s",
                 path.c_str());
    return 0;
}

}  // namespace channelhost::tools
