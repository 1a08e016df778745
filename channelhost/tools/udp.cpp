/*
 * Reads ports and destinations from command-line text and wraps IPv4 UDP sockets for listening and
 * sending. A listener does its whole setup in the constructor, after which each Receive waits for
 * one datagram and fills in its bytes, both addresses and its arrival time. A sender resolves its
 * host once and sends everything to that address. Failures are thrown as ToolError, with exit code
 * 2 for input that is rejected or a host that is not found, and 1 for a socket call that fails.
 */
#include "channelhost/tools/udp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "udp/udp_constants.h"

namespace channelhost::tools {

namespace {

// Reads errno at the time of the call, so call it before anything else that can change errno, such
// as close().
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// The port is stored in network byte order, so it is swapped before printing. The "?" stays if the
// address cannot be converted.
std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::uint16_t ParsePort(const std::string& text) {
    // At most five digits keeps the value within 99999, so stol cannot overflow. The digit test
    // also refuses signs and spaces, which stol would accept. "00080" gives 80, while "" and "+80"
    // become 0 and fail the range check below.
    const bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const long port = digits ? std::stol(text) : 0;
    if (port < 1 || port > 65535) throw ToolError("a port is a whole number from 1 to 65535, not " + text, 2);
    return static_cast<std::uint16_t>(port);
}

bool IsUrl(const std::string& text) { return text.find("://") != std::string::npos; }

Destination ParseDestination(const std::string& text) {
    static const std::string scheme = "osc.udp://";
    std::string rest = text;
    if (IsUrl(text)) {
        if (text.compare(0, scheme.size(), scheme) != 0)
            throw ToolError("only UDP is sent: a URL begins with " + scheme + ", not \"" + text + "\"", 2);
        rest = text.substr(scheme.size());
        // The path of a URL is not the message's address: liblo's tools take that separately too.
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
    }
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || rest.find('/') != std::string::npos)
        throw ToolError("a destination is HOST:PORT or " + scheme + "HOST:PORT/, not \"" + text + "\"", 2);
    Destination d;
    d.host = rest.substr(0, colon);
    // "[::1]" becomes "::1". The size test leaves a bare "[]" as it is, so the host never becomes
    // empty here.
    if (d.host.size() > 2 && d.host.front() == '[' && d.host.back() == ']') d.host = d.host.substr(1, d.host.size() - 2);
    d.port = ParsePort(rest.substr(colon + 1));
    return d;
}

namespace {

// A dotted IPv4 address given on the command line; ToolError (exit 2) for anything else.
in_addr NumericAddress(const std::string& text, const char* what) {
    in_addr a{};
    // inet_pton returns 1 only for a complete dotted address; it looks up no names.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        throw ToolError(std::string(what) + " is an IPv4 address such as 127.0.0.1, not \"" + text + "\"", 2);
    return a;
}

}  // namespace

// The buffer is larger than the largest IPv4 UDP payload (65507 bytes), so no datagram is cut. The
// destructor does not run when a constructor throws, so each failure after the socket is open must
// close it here.
UdpListener::UdpListener(std::uint16_t port, const ListenOptions& options) : port_(port), area_(65536) {
    // Without a group this is the address to bind; with one it selects the interface for joining.
    // Both texts are checked before the socket exists, so a bad one leaves nothing to close.
    const in_addr local = options.bind.empty() ? in_addr{htonl(INADDR_ANY)} : NumericAddress(options.bind, "--bind");
    in_addr group{};
    if (!options.multicast.empty()) {
        group = NumericAddress(options.multicast, "--multicast");
        // IN_MULTICAST expects host byte order, while inet_pton stores network order.
        if (!IN_MULTICAST(ntohl(group.s_addr)))
            throw ToolError("--multicast takes a group address, 224.0.0.0 to 239.255.255.255, not " + options.multicast, 2);
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) throw ToolError(SystemError("cannot make a UDP socket"), 1);
    // The queue the channels' endpoint asks for: room for a burst of thousands of small
    // datagrams while the output is busy.
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &udp::receiveQueueBytes, sizeof udp::receiveQueueBytes);
    // These options are set before bind() because datagrams can queue from then on, and address
    // sharing has to be in place when the port is claimed.
    const int on = 1;
    // The kernel's arrival time and the address each datagram was sent to come with it.
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // A group's listeners share its port; the group's datagrams go to each of them.
    if (!options.multicast.empty()) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // A member of a group takes the group's datagrams whichever interface the group is on.
    address.sin_addr = options.multicast.empty() ? local : in_addr{htonl(INADDR_ANY)};
    const std::string where = options.bind.empty() ? "" : " of " + options.bind;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close() may overwrite errno, so bind's error is kept and put back for SystemError.
        const int error = errno;
        ::close(fd_);
        errno = error;
        throw ToolError(error == EADDRINUSE ? "UDP port " + std::to_string(port) + where + " is already in use"
                                            : SystemError("cannot listen on UDP port " + std::to_string(port) + where),
                        1);
    }
    if (!options.multicast.empty()) {
        ip_mreq membership{};
        membership.imr_multiaddr = group;
        // INADDR_ANY here leaves the choice of interface to the system. Closing the socket ends
        // the membership.
        membership.imr_interface = local;
        if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
            // The text is made before close() can change errno.
            const std::string why = SystemError("cannot join the multicast group " + options.multicast);
            ::close(fd_);
            throw ToolError(why, 1);
        }
    }
}

UdpListener::~UdpListener() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpListener::Receive(ReceivedDatagram& datagram, int timeoutMilliseconds) {
    pollfd waiting{fd_, POLLIN, 0};
    // Zero is a timeout and a negative result an interrupted or failed wait; the caller gets false
    // for both.
    if (::poll(&waiting, 1, timeoutMilliseconds) <= 0) return false;
    iovec part{area_.data(), area_.size()};
    // Holds the timestamp and packet information requested in the constructor. The CMSG macros
    // need the buffer aligned for cmsghdr.
    alignas(cmsghdr) char control[256];
    msghdr message{};
    message.msg_name = &datagram.from;
    message.msg_namelen = sizeof datagram.from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // poll() can report a datagram that the kernel then drops, for example for a bad checksum.
    // Without MSG_DONTWAIT the call could then block past the timeout.
    const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT);
    if (n < 0) {
        // These errors mean that there is no datagram to return now, not that the socket is
        // unusable.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) return false;
        throw ToolError(SystemError("receiving failed"), 1);
    }
    // A datagram may be empty: n is 0, bytes ends up empty and the result is still true.
    datagram.bytes.assign(area_.begin(), area_.begin() + n);
    datagram.to = sockaddr_in{};
    datagram.to.sin_family = AF_INET;
    datagram.to.sin_port = htons(port_);
    // A fallback that the kernel's timestamp replaces below when it is present. Both use the
    // real-time clock.
    clock_gettime(CLOCK_REALTIME, &datagram.arrival);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
            std::memcpy(&datagram.arrival, CMSG_DATA(c), sizeof datagram.arrival);
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            // This is the destination in the IP header, so a datagram sent to a group shows the
            // group's address. Without this item the address stays 0.0.0.0.
            datagram.to.sin_addr = info.ipi_addr;
        }
    }
    return true;
}

UdpSender::UdpSender(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    // This also guarantees that the result is a sockaddr_in, which the memcpy below depends on.
    hints.ai_family = AF_INET;  // the channels listen on IPv4
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (int e = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); e != 0 || !found)
        throw ToolError("cannot find the IPv4 address of " + host + ": " + gai_strerror(e), 2);
    // Takes the first address found, and copies it because freeaddrinfo releases the list. No
    // service was given to the lookup, so the port is filled in afterwards.
    std::memcpy(&to_, found->ai_addr, sizeof to_);
    ::freeaddrinfo(found);
    to_.sin_port = htons(port);
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) throw ToolError(SystemError("cannot make a UDP socket"), 1);
    // The local port taken now rather than by the first send, which a replay times.
    sockaddr_in local{};
    // Address and port stay zero: any local address, and a free port picked by the system.
    local.sin_family = AF_INET;
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

UdpSender::~UdpSender() {
    if (fd_ >= 0) ::close(fd_);
}

void UdpSender::Send(const void* data, std::size_t size) {
    // A UDP datagram is sent whole or not at all, so only a negative result needs handling.
    // Reporting a pending refusal clears it, which is why a single second attempt can send this
    // datagram.
    const ssize_t n = ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    if (n < 0) {
        // A refusal from an earlier datagram (nobody listening) is reported on a later send; it is
        // not this datagram's failure.
        if (errno == ECONNREFUSED && ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) >= 0)
            return;
        throw ToolError(SystemError("cannot send to " + AddressText(to_)), 1);
    }
}

}  // namespace channelhost::tools
