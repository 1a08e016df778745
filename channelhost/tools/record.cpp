// channelhost record PORT|URL FILE: every packet arriving on the port, kept in a pcap file.
#include <cstdio>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/progress.h"
#include "channelhost/tools/tools.h"

namespace channelhost::tools {

int Record(const ListenAddress& where, const ListenOptions& listen, const std::string& path) {
    const StopSignals stop;
    const std::unique_ptr<PacketListener> listener = Listen(where, listen);
    CaptureWriter writer(path);
    std::fprintf(stderr, "channelhost record: recording %s into %s; Ctrl-C ends\n", listener->Describe().c_str(),
                 path.c_str());
    RunningCount progress("channelhost record", "recorded");
    RecordedDatagram recorded;
    std::size_t count = 0;
    const auto summary = [&] {
        progress.Clear();
        std::fprintf(stderr, "channelhost record: %zu datagram%s recorded into %s\n", count, count == 1 ? "" : "s",
                     path.c_str());
    };
    try {
        while (!stop.Requested()) {
            const std::size_t n = listener->Receive(stopCheckMilliseconds);
            PrintNotices("record", *listener);
            for (std::size_t i = 0; i < n; ++i) {
                TakeReceived(listener->Packet(i), recorded);
                writer.Write(recorded, false);
            }
            if (n == 0) continue;
            writer.Flush();
            count += n;
            progress.Show(count);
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
