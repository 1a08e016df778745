// channelhost forward PORT HOST:PORT [HOST:PORT ...] [--record FILE]: a tee for UDP, so that a
// graph, a monitor and a recording can all have what arrives on one port.
#include <cstdio>
#include <memory>
#include <optional>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/progress.h"
#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"

namespace channelhost::tools {

int Forward(const ForwardOptions& options) {
    const StopSignals stop;
    UdpListener listener(options.port, options.listen);
    std::vector<std::unique_ptr<UdpSender>> senders;
    std::string to;
    for (const Destination& d : options.to) {
        senders.push_back(std::make_unique<UdpSender>(d.host, d.port));
        to += (to.empty() ? "" : ", ") + AddressText(senders.back()->Destination());
    }
    std::optional<CaptureWriter> writer;
    if (!options.recordPath.empty()) writer.emplace(options.recordPath);
    std::fprintf(stderr, "channelhost forward: passing UDP port %u on to %s%s; Ctrl-C ends\n", listener.Port(),
                 to.c_str(), writer ? (", recording into " + options.recordPath).c_str() : "");
    RunningCount progress("channelhost forward", "passed on");
    ReceivedDatagram datagram;
    RecordedDatagram recorded;
    std::size_t count = 0;
    const auto summary = [&] {
        progress.Clear();
        std::fprintf(stderr, "channelhost forward: %zu datagram%s passed on to %s%s\n", count, count == 1 ? "" : "s",
                     to.c_str(), writer ? (" and recorded into " + options.recordPath).c_str() : "");
    };
    try {
        while (!stop.Requested()) {
            if (!listener.Receive(datagram, stopCheckMilliseconds)) continue;
            // The bytes go on as they came: no reading, no limit but UDP's.
            for (const auto& sender : senders) sender->Send(datagram.bytes.data(), datagram.bytes.size());
            if (writer) {
                TakeReceived(datagram, recorded);
                writer->Write(recorded);
            }
            progress.Show(++count);
        }
        if (writer) writer->Close();
    } catch (const ToolError&) {
        summary();
        throw;
    }
    summary();
    return 0;
}

}  // namespace channelhost::tools
