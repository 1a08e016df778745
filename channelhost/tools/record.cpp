// channelhost record PORT FILE: every datagram arriving on the port, kept in a pcap file.
#include <cstdio>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/progress.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"

namespace channelhost::tools {

int Record(std::uint16_t port, const ListenOptions& listen, const std::string& path) {
    const StopSignals stop;
    UdpListener listener(port, listen);
    CaptureWriter writer(path);
    std::fprintf(stderr, "channelhost record: recording UDP port %u into %s; Ctrl-C ends\n", listener.Port(),
                 path.c_str());
    RunningCount progress("channelhost record", "recorded");
    ReceivedDatagram datagram;
    RecordedDatagram recorded;
    std::size_t count = 0;
    const auto summary = [&] {
        progress.Clear();
        std::fprintf(stderr, "channelhost record: %zu datagram%s recorded into %s\n", count, count == 1 ? "" : "s",
                     path.c_str());
    };
    try {
        while (!stop.Requested()) {
            if (!listener.Receive(datagram, stopCheckMilliseconds)) continue;
            TakeReceived(datagram, recorded);
            writer.Write(recorded);
            progress.Show(++count);
        }
        writer.Close();
    } catch (const ToolError&) {
        // What reached the file before the failure replays; the count says how much that is.
        summary();
        throw;
    }
    summary();
    return 0;
}

}  // namespace channelhost::tools
