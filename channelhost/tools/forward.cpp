// channelhost forward PORT|URL DESTINATION [DESTINATION ...] [--record FILE] [--max-rate N]: a tee
// for OSC packets, so that a graph, a monitor and a recording can all have what arrives on one
// port, and a bridge between UDP and TCP.
#include <ifaddrs.h>
#include <netinet/in.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/capture_file.h"
#include "channelhost/tools/progress.h"
#include "channelhost/tools/tools.h"

namespace channelhost::tools {

namespace {

// Whether `a` is an address of this machine: of its loopback, or of one of its interfaces.
bool IsLocalAddress(const SocketAddress& a) {
    if (a.IsLoopback() || a.IsUnspecified()) return true;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return false;
    bool local = false;
    for (const ifaddrs* i = all; i && !local; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const socklen_t length = i->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        local = SocketAddress(i->ifa_addr, length).SameHost(a);
    }
    ::freeifaddrs(all);
    return local;
}

// Whether a packet sent to `to` would come back to the forward's own socket: the same transport
// and port, at an address the socket takes (any of this machine's when it listens on all, its
// one address, or its multicast group).
bool PointsAtItself(const Destination& d, const SocketAddress& to, const ForwardOptions& o) {
    if (d.transport != o.where.transport || to.Port() != o.where.port) return false;
    if (!o.listen.multicast.empty() && SocketAddress::Numeric(o.listen.multicast, 0).SameHost(to)) return true;
    const std::string bind = o.where.bind.empty() ? o.listen.bind : o.where.bind;
    if (bind.empty()) return IsLocalAddress(to);
    const SocketAddress bound = SocketAddress::Numeric(bind, 0);
    // What is sent to the unspecified address reaches this machine's loopback.
    return bound.SameHost(to) || (to.IsUnspecified() && bound.IsLoopback());
}

// At most `rate` packets a second on average, a tenth of a second's worth at once.
class RateCap {
public:
    explicit RateCap(double rate) : rate_(rate), capacity_(rate / 10 < 1 ? 1 : rate / 10), tokens_(capacity_) {}
    bool Take() {
        if (rate_ <= 0) return true;
        const std::int64_t now = Now();
        if (last_ != 0) tokens_ = std::min(capacity_, tokens_ + static_cast<double>(now - last_) * rate_ / 1e9);
        last_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

private:
    static std::int64_t Now() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    double rate_;
    double capacity_;
    double tokens_;
    std::int64_t last_ = 0;
};

struct Route {
    std::unique_ptr<PacketSender> sender;
    std::string name;
    SendCounts counts;
    std::string said;  // the failure last said for it, so that each new one is said once
};


}  // namespace

int Forward(const ForwardOptions& options) {
    const StopSignals stop;
    std::vector<Route> routes;
    std::string to;
    for (const Destination& d : options.to) {
        const SocketAddress address = ResolveHost(d.host, d.port);
        if (PointsAtItself(d, address, options))
            throw ToolError("a destination, " + DestinationText(d, address) +
                                ", is the forward's own port: every packet would come back to it for ever",
                            2);
    }
    const std::unique_ptr<PacketListener> listener = Listen(options.where, options.listen);
    for (const Destination& d : options.to) {
        Route r;
        r.sender = Connect(d);
        r.name = r.sender->Describe();
        to += (to.empty() ? "" : ", ") + r.name;
        routes.push_back(std::move(r));
    }
    std::optional<CaptureWriter> writer;
    if (!options.recordPath.empty()) writer.emplace(options.recordPath);
    std::fprintf(stderr, "channelhost forward: passing %s on to %s%s; Ctrl-C ends\n", listener->Describe().c_str(),
                 to.c_str(), writer ? (", recording into " + options.recordPath).c_str() : "");
    RunningCount progress("channelhost forward", "passed on");
    RateCap cap(options.maxRate);
    RecordedDatagram recorded;
    std::vector<PacketView> views;
    views.reserve(64);
    std::size_t count = 0;
    std::size_t overRate = 0;
    std::size_t recordedCount = 0;
    std::string recordingStopped;  // why the recording ended early, if it did
    while (!stop.Requested()) {
        const std::size_t n = listener->Receive(stopCheckMilliseconds);
        PrintNotices("forward", *listener);
        if (n == 0) continue;
        views.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const ReceivedPacket& p = listener->Packet(i);
            if (!cap.Take()) {
                ++overRate;
                continue;
            }
            // The bytes go on as they came: no reading, no limit but the transport's.
            views.push_back({p.data, p.size});
        }
        for (Route& r : routes) {
            r.sender->Send(views.data(), views.size(), r.counts);
            // A destination the system refuses gets its own line and count; the others go on.
            if (r.counts.failed > 0 && r.counts.lastError != r.said) {
                r.said = r.counts.lastError;
                progress.Clear();
                std::fprintf(stderr, "channelhost forward: cannot pass on to %s: %s; the other destinations go on\n",
                             r.name.c_str(), r.said.c_str());
            }
        }
        if (writer) {
            try {
                for (std::size_t i = 0; i < n; ++i) {
                    TakeReceived(listener->Packet(i), recorded);
                    writer->Write(recorded, false);
                }
                writer->Flush();
                recordedCount += n;
            } catch (const ToolError& e) {
                // A recording that fails ends; forwarding, the tee's main work, goes on.
                recordingStopped = e.what();
                writer.reset();
                progress.Clear();
                std::fprintf(stderr, "channelhost forward: %s; the recording stops, forwarding goes on\n",
                             recordingStopped.c_str());
            }
        }
        count += views.size();
        progress.Show(count);
    }
    if (writer) {
        try {
            writer->Close();
        } catch (const ToolError& e) {
            recordingStopped = e.what();
        }
    }
    progress.Clear();
    std::string failures;
    for (const Route& r : routes)
        if (r.counts.failed > 0)
            failures += "; " + Plural(r.counts.failed, "datagram", "datagrams") + " could not be passed on to " + r.name +
                        " (" + r.counts.lastError + ")";
    if (overRate > 0) failures += "; " + std::to_string(overRate) + " over --max-rate left out";
    std::string recording;
    if (!options.recordPath.empty())
        recording = recordingStopped.empty()
                        ? " and recorded into " + options.recordPath
                        : "; " + Plural(recordedCount, "datagram", "datagrams") + " recorded into " + options.recordPath +
                              " before the recording stopped";
    std::fprintf(stderr, "channelhost forward: %s passed on to %s%s%s\n", Plural(count, "datagram", "datagrams").c_str(),
                 to.c_str(), recording.c_str(), failures.c_str());
    bool failed = !recordingStopped.empty();
    for (const Route& r : routes) failed = failed || r.counts.failed > 0;
    return failed ? 1 : 0;
}

}  // namespace channelhost::tools
