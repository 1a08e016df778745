/*
 * Implements the test peer over POSIX sockets. The constructor ends either with a bound descriptor
 * and its port, or with fd_ at -1, which Ok reports and the destructor skips. The socket itself
 * stays blocking; reads pass MSG_DONTWAIT, so a read waits only in Receive's poll.
 */
#include "tests/support/udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {
sockaddr_in Loopback(std::uint16_t port, std::uint32_t address = INADDR_LOOPBACK) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}
}  // namespace

UdpPeer::UdpPeer(std::uint16_t port, std::uint32_t address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a = Loopback(port, address);
    socklen_t length = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd_);
        // The destructor closes any fd_ of 0 or more, so keeping the old number would close it
        // twice.
        fd_ = -1;
        return;
    }
    // getsockname has rewritten `a`, so this is the real port even when 0 was asked for.
    port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpPeer::SendTo(std::uint16_t port, const void* data, std::size_t size) {
    sockaddr_in to = Loopback(port);
    ssize_t sent = ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return sent >= 0 && static_cast<std::size_t>(sent) == size;
}

bool UdpPeer::Receive(std::vector<std::uint8_t>& bytes, int timeoutMilliseconds, std::uint32_t* from) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMilliseconds) <= 0) return false;
    // Larger than any UDP payload, so nothing is cut; the buffer shrinks to the received length
    // below.
    bytes.resize(65536);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    ssize_t n = ::recvfrom(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0) return false;
    if (from) *from = ntohl(sender.sin_addr.s_addr);
    bytes.resize(static_cast<std::size_t>(n));
    return true;
}

int UdpPeer::Drain() {
    int count = 0;
    // A longer datagram is cut to 2048 bytes yet leaves the queue whole, so it counts once; an
    // empty one returns 0 and counts too.
    char scratch[2048];
    while (::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) >= 0) ++count;
    return count;
}

int UdpPeer::SetReceiveQueue(int bytes) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted;
}

}  // namespace testing_support
