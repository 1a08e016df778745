/*
 * Wraps one IPv4 datagram socket that is opened in the constructor and closed in the destructor. A
 * failed open leaves fd_ negative, which BindNonBlocking and LocalPort check for themselves.
 */
#include "bench/support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

UdpSocket::UdpSocket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) close(fd_);
}

bool UdpSocket::BindNonBlocking(std::uint16_t port) {
    if (fd_ < 0) return false;
    sockaddr_in address = LoopbackAddress(port);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    // Reads the present flags first, so that adding O_NONBLOCK keeps the others. If this step
    // fails, the socket is already bound although the result is false.
    int flags = fcntl(fd_, F_GETFL, 0);
    return flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::uint16_t UdpSocket::LocalPort() const {
    // Zeroed, and an unbound socket reports port 0 as well.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return ntohs(bound.sin_port);
}

bool UdpSocket::SendTo(std::uint16_t port, const void* data, std::size_t size) {
    sockaddr_in address = LoopbackAddress(port);
    ssize_t sent = sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == static_cast<ssize_t>(size);
}

int UdpSocket::Drain() {
    // A datagram longer than this is cut but still counts as one. An empty one makes recv return
    // 0, which is why the loop accepts 0 and stops at an error.
    char area[2048];
    int count = 0;
    while (recv(fd_, area, sizeof area, MSG_DONTWAIT) >= 0) ++count;
    return count;
}

}  // namespace bench
