#pragma once
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channelhost/tools/net_address.h"

// What the tools' transports have alike: a listener hands over the packets that arrived (UDP
// datagrams, or OSC packets taken out of TCP streams), each with its arrival time and both ends;
// a sender sends packets on. The tools are ordinary programs: they block, allocate and throw,
// unlike the channels.
namespace channelhost::tools {

// How long a tool's wait for a packet lasts before it looks at the stop request again.
inline constexpr int stopCheckMilliseconds = 200;

// The largest payload of a UDP datagram over IPv4; also the largest packet the tools take out of
// a TCP stream, so that whatever arrives can be forwarded as a datagram and recorded.
inline constexpr std::size_t maxUdpPayload = 65507;

struct ReceivedPacket {
    const std::uint8_t* data = nullptr;  // valid until the listener's next Receive
    std::size_t size = 0;
    SocketAddress from;
    SocketAddress to;    // the local address it was sent to
    timespec arrival{};  // when the system took it, by the system clock
};

// An arrival time in nanoseconds since 1970.
inline std::int64_t ArrivalNanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Where a listener listens beyond its port.
struct ListenOptions {
    std::string bind;       // one local address, IPv4 or IPv6; empty: every one
    std::string multicast;  // an IPv4 group to join (on the `bind` address's interface, if given)
};

class PacketListener {
public:
    virtual ~PacketListener() = default;
    // Waits at most `timeoutMilliseconds` for packets and takes those that are there, up to a
    // batch; how many (0: none came, or a signal cut the wait short). They stay valid until the
    // next call.
    virtual std::size_t Receive(int timeoutMilliseconds) = 0;
    virtual const ReceivedPacket& Packet(std::size_t index) const = 0;
    // What the transport has to say since the last call, a line each (a TCP stream that broke
    // mid-packet, a packet over the size limit); the tool goes on.
    virtual std::vector<std::string> TakeNotices() { return {}; }
    // "UDP port 9000", "TCP port 9000 of ::1".
    virtual std::string Describe() const = 0;
};

// A listener on `where` (a port, or a URL's transport, address and port); `options.bind` and
// `options.multicast` as the command line gave them (a URL's address is its bind address).
// ToolError: exit 2 for what the user wrote wrong, 1 for what the system refused.
std::unique_ptr<PacketListener> Listen(const ListenAddress& where, const ListenOptions& options);

// One packet to send, and what sending a batch came to.
struct PacketView {
    const std::uint8_t* data;
    std::size_t size;
};
struct SendCounts {
    std::size_t sent = 0;
    std::size_t failed = 0;
    std::string lastError;  // the system's words for the last failure
};

class PacketSender {
public:
    virtual ~PacketSender() = default;
    // Sends the packets in order; one the system refuses is counted as failed and the rest go on.
    virtual void Send(const PacketView* packets, std::size_t count, SendCounts& counts) = 0;
    // "127.0.0.1:9000", "osc.tcp://[::1]:9000/"
    virtual std::string Describe() const = 0;
    virtual const SocketAddress& Address() const = 0;
    // One packet; ToolError (exit 1) when it cannot be sent.
    void SendOne(const void* data, std::size_t size);
};

// A sender to `to`; ToolError when the host has no address (exit 2) or the system refuses a
// socket or, for TCP, a connection (exit 1).
std::unique_ptr<PacketSender> Connect(const Destination& to);

}  // namespace channelhost::tools

namespace channelhost::tools {

// A socket of `type` (SOCK_DGRAM, SOCK_STREAM) bound to `port` of `local`, or of every local
// address, IPv4 and IPv6 alike through one IPv6 socket (IPv4 alone on a system without IPv6,
// or when `ipv4Only`); `prepare` sets its options before the bind. `where` names it in a
// failure ("UDP port 9000"). The bound address is left in `bound`.
int BindListeningSocket(int type, std::uint16_t port, const SocketAddress& local, bool ipv4Only, const std::string& where,
                        SocketAddress& bound, void (*prepare)(int fd));

}  // namespace channelhost::tools
