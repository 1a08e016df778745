/*
 * Moves UDP datagrams in batches, many to a system call, and chooses between UDP and TCP for the
 * tools. Listen() and Connect() turn a parsed address into the listener or sender for its
 * transport. BindListeningSocket() does the socket work, for stream sockets too, with a callback
 * that sets options before the bind. A UdpListener makes its buffers once and refills them on each
 * Receive(), so packets point into memory the next call overwrites. Failed setup throws ToolError;
 * a datagram that cannot be sent is counted by Send().
 */
#include "channelhost/tools/udp.h"

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channelhost/tools/tcp.h"

namespace channelhost::tools {

namespace {

// The tools' receive queue: room for a burst of some ten thousand small datagrams while the
// output (a terminal, a disk, slower destinations) is busy, twice what a channel asks for.
constexpr int toolQueueBytes = 8 * 1024 * 1024;
// The largest datagram a socket can hand over, IPv6's included; a slot of a batch holds one.
constexpr std::size_t slotBytes = 65536;

}  // namespace

// The forced option can go past the system's limit but needs privilege; without it the plain
// option asks again and is held to that limit. A second failure is ignored, since a smaller queue
// still works.
void AskForQueue(int fd, int option, int bytes) {
    const int forced = option == SO_RCVBUF ? SO_RCVBUFFORCE : SO_SNDBUFFORCE;
    if (::setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof bytes) != 0)
        ::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes);
}

namespace {

// The results go unchecked: an IPv4 socket refuses the IPv6 option, and Receive() falls back on
// its own clock and the bound address when a detail is missing.
void PrepareListener(int fd) {
    AskForQueue(fd, SO_RCVBUF, toolQueueBytes);
    const int on = 1;
    // The kernel's arrival time and the address each datagram was sent to come with it.
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
}

// A group's listeners share its port; the group's datagrams go to each of them.
void PrepareGroupListener(int fd) {
    PrepareListener(fd);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace

// Returns a bound descriptor that the caller owns; a stream socket has still to be told to listen.
// `bound` gets the address asked for, or the wildcard, and is not read back from the socket.
int BindListeningSocket(int type, std::uint16_t port, const SocketAddress& local, bool ipv4Only, const std::string& where,
                        SocketAddress& bound, void (*prepare)(int fd)) {
    int family = local.Family() != 0 ? local.Family() : ipv4Only ? AF_INET : AF_INET6;
    int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    // Only when no address was asked for may a system without IPv6 fall back to IPv4; a --bind of
    // ::1 must fail instead of listening somewhere else.
    if (fd < 0 && family == AF_INET6 && local.Family() == 0) {
        family = AF_INET;
        fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    }
    const char* kind = type == SOCK_STREAM ? "TCP" : "UDP";
    if (fd < 0) throw ToolError(SystemError(std::string("cannot make a ") + kind + " socket"), 1);
    const int on = 1;
    const int off = 0;
    // An IPv6 address given takes IPv6 alone; every address takes IPv4 senders too.
    if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, local.Family() == AF_INET6 ? &on : &off, sizeof on);
    // Has to come before bind(), which is where a port in use is refused: SO_REUSEADDR set later
    // would not help a group's second listener.
    prepare(fd);
    static const std::uint8_t any[16] = {};
    bound = local.Family() != 0 ? local : family == AF_INET ? SocketAddress::Ipv4(any, port) : SocketAddress::Ipv6(any, port);
    bound.SetPort(port);
    if (::bind(fd, bound.Get(), bound.Length()) != 0) {
        // close() may change errno, which the message is made from, so the value is kept across
        // the call.
        const int error = errno;
        ::close(fd);
        errno = error;
        throw ToolError(error == EADDRINUSE ? where + " is already in use" : SystemError("cannot listen on " + where), 1);
    }
    return fd;
}

// Every batch slot's parts, set up once: the receive of a batch allocates nothing.
struct UdpBatch {
    mmsghdr headers[UdpListener::batch]{};
    iovec parts[UdpListener::batch]{};
    sockaddr_storage senders[UdpListener::batch]{};
    alignas(cmsghdr) char control[UdpListener::batch][256]{};
};

// Arguments are checked before a socket exists, so those throws have nothing to close. In area_,
// datagram i starts at i * slotBytes: slot 2 begins at byte 131072.
UdpListener::UdpListener(std::uint16_t port, const ListenOptions& options)
    : port_(port), area_(batch * slotBytes), slots_(std::make_unique<UdpBatch>()), packets_(batch) {
    SocketAddress local;
    if (!options.bind.empty()) {
        local = SocketAddress::Numeric(options.bind, port);
        if (local.Family() == 0)
            throw ToolError("--bind is a local IPv4 or IPv6 address such as 127.0.0.1 or ::1, not \"" + options.bind + "\"", 2);
    }
    if (!options.multicast.empty()) {
        group_ = SocketAddress::Numeric(options.multicast, port);
        // A group address starts with the bits 1110: 224 is 0xE0 and 239 is 0xEF, both 0xE0 after
        // the mask, while 240 gives 0xF0 and is refused.
        if (group_.Family() != AF_INET || (group_.Bytes()[0] & 0xF0) != 0xE0)
            throw ToolError("--multicast takes an IPv4 group address, 224.0.0.0 to 239.255.255.255, not " + options.multicast, 2);
        if (local.Family() == AF_INET6)
            throw ToolError("an IPv4 group is joined on an IPv4 --bind address, not " + options.bind, 2);
    }
    where_ = "UDP port " + std::to_string(port) + (options.bind.empty() ? "" : " of " + options.bind);
    // A member of a group takes the group's datagrams whichever interface the group is on.
    const SocketAddress bindTo = group_.Family() != 0 ? SocketAddress() : local;
    fd_ = BindListeningSocket(SOCK_DGRAM, port, bindTo, group_.Family() != 0, where_, bound_,
                              group_.Family() != 0 ? PrepareGroupListener : PrepareListener);
    if (group_.Family() != 0) {
        ip_mreq membership{};
        std::memcpy(&membership.imr_multiaddr, group_.Bytes(), 4);
        // Left at zero, the interface is the system's choice.
        if (local.Family() == AF_INET) std::memcpy(&membership.imr_interface, local.Bytes(), 4);
        if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
            // The message is made before close() can change errno. The close is needed here
            // because a constructor that throws never has its destructor run.
            const std::string why = SystemError("cannot join the multicast group " + options.multicast);
            ::close(fd_);
            throw ToolError(why, 1);
        }
    }
}

UdpListener::~UdpListener() {
    if (fd_ >= 0) ::close(fd_);
}

// Returns how many packets, up to batch, Packet() may be asked for. A timeout, a signal or a
// failed wait gives 0, so 0 does not mean the end.
std::size_t UdpListener::Receive(int timeoutMilliseconds) {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMilliseconds) <= 0) return 0;
    UdpBatch& b = *slots_;
    // The kernel overwrites the name and control lengths with what it filled in, so each header is
    // rebuilt; old lengths could cut the next sender or control data short.
    for (std::size_t i = 0; i < batch; ++i) {
        b.parts[i] = {area_.data() + i * slotBytes, slotBytes};
        msghdr& m = b.headers[i].msg_hdr;
        m = msghdr{};
        m.msg_name = &b.senders[i];
        m.msg_namelen = sizeof b.senders[i];
        m.msg_iov = &b.parts[i];
        m.msg_iovlen = 1;
        m.msg_control = b.control[i];
        m.msg_controllen = sizeof b.control[i];
    }
    // Takes what is queued without waiting to fill the batch. poll() can also report a datagram
    // that is then dropped, for a bad checksum say; MSG_DONTWAIT gives EAGAIN there, not a stall.
    const int n = ::recvmmsg(fd_, b.headers, batch, MSG_DONTWAIT, nullptr);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) return 0;
        throw ToolError(SystemError("receiving failed"), 1);
    }
    timespec now{};
    // One reading serves the whole batch; a kernel timestamp, where there is one, replaces it
    // below.
    clock_gettime(CLOCK_REALTIME, &now);
    for (int i = 0; i < n; ++i) {
        msghdr& m = b.headers[i].msg_hdr;
        ReceivedPacket& p = packets_[static_cast<std::size_t>(i)];
        p.data = area_.data() + static_cast<std::size_t>(i) * slotBytes;
        p.size = b.headers[i].msg_len;
        p.from = SocketAddress(reinterpret_cast<const sockaddr*>(&b.senders[i]), m.msg_namelen);
        p.to = bound_;
        p.arrival = now;
        // The values are copied out because CMSG_DATA need not be aligned for their types. Packet
        // info holds an address but no port, so port_ completes it.
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                std::memcpy(&p.arrival, CMSG_DATA(c), sizeof p.arrival);
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                p.to = SocketAddress::Ipv4(&info.ipi_addr, port_);
            }
            if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
                in6_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                p.to = SocketAddress::Ipv6(&info.ipi6_addr, port_);
            }
        }
    }
    return static_cast<std::size_t>(n);
}

UdpSender::UdpSender(const SocketAddress& to) : to_(to) {
    fd_ = ::socket(to_.Family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw ToolError(SystemError("cannot make a UDP socket"), 1);
    AskForQueue(fd_, SO_SNDBUF, toolQueueBytes);
    // The local port taken now rather than by the first send, which a replay times.
    static const std::uint8_t any[16] = {};
    // Port 0 lets the system pick a free one. If this bind fails, the first send still gets a
    // port.
    const SocketAddress local = to_.Family() == AF_INET6 ? SocketAddress::Ipv6(any, 0) : SocketAddress::Ipv4(any, 0);
    ::bind(fd_, local.Get(), local.Length());
}

UdpSender::~UdpSender() {
    if (fd_ >= 0) ::close(fd_);
}

// Adds each packet to sent or failed on top of what counts holds. Take five packets, the fourth
// too large: the first call returns 3, the next fails on the fourth and done becomes 4, the last
// sends the fifth, so sent grows by 4 and failed by 1.
void UdpSender::Send(const PacketView* packets, std::size_t count, SendCounts& counts) {
    constexpr std::size_t most = UdpListener::batch;
    mmsghdr headers[most];
    iovec parts[most];
    bool retried = false;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(most, count - done);
        for (std::size_t i = 0; i < n; ++i) {
            parts[i] = {const_cast<std::uint8_t*>(packets[done + i].data), packets[done + i].size};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = const_cast<sockaddr*>(to_.Get());
            headers[i].msg_hdr.msg_namelen = to_.Length();
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        // An error comes back only when the first datagram of the call fails, so errno below is
        // about packets[done].
        const int sent = ::sendmmsg(fd_, headers, static_cast<unsigned>(n), 0);
        if (sent > 0) {
            counts.sent += static_cast<std::size_t>(sent);
            done += static_cast<std::size_t>(sent);
            retried = false;
            continue;
        }
        // A refusal from an earlier datagram (nobody listening) is reported on a later send; it
        // is not this datagram's failure: it is tried once more.
        if (errno == ECONNREFUSED && !retried) {
            // One retry per datagram: a second refusal in a row counts as a failure, so a closed
            // port cannot hold the loop here.
            retried = true;
            continue;
        }
        if (errno == EINTR) continue;
        counts.lastError = std::strerror(errno);
        ++counts.failed;
        ++done;
        retried = false;
    }
}

// Works for either transport through the virtual Send() and Describe(), and turns a counted
// failure into an exception.
void PacketSender::SendOne(const void* data, std::size_t size) {
    const PacketView packet{static_cast<const std::uint8_t*>(data), size};
    SendCounts counts;
    Send(&packet, 1, counts);
    if (counts.failed > 0) throw ToolError("cannot send to " + Describe() + ": " + counts.lastError, 1);
}

// The address may come from the URL, from --bind, or from both when the text is the same.
// Characters are compared, so ::1 and 0:0:0:0:0:0:0:1 count as different.
std::unique_ptr<PacketListener> Listen(const ListenAddress& where, const ListenOptions& options) {
    ListenOptions o = options;
    if (!where.bind.empty()) {
        if (!o.bind.empty() && o.bind != where.bind)
            throw ToolError("the address to listen on is given twice, " + where.bind + " and --bind " + o.bind, 2);
        o.bind = where.bind;
    }
    if (where.transport == Transport::tcp) {
        if (!o.multicast.empty()) throw ToolError("--multicast is for UDP; a TCP port takes connections", 2);
        return std::make_unique<TcpListener>(where.port, o);
    }
    return std::make_unique<UdpListener>(where.port, o);
}

// A TCP sender connects here and throws when it is refused; a UDP sender only makes a socket, so
// an absent receiver shows at the sends, if at all.
std::unique_ptr<PacketSender> Connect(const Destination& to) {
    const SocketAddress address = ResolveHost(to.host, to.port);
    if (to.transport == Transport::tcp) return std::make_unique<TcpSender>(address, to.framing);
    return std::make_unique<UdpSender>(address);
}

}  // namespace channelhost::tools
