#include "tests/support/udp_peer.h"

#include <winsock2.h>

// The Windows peer: the platform's own sockets, outside the socket layer the channels use. Each
// peer holds its own start-up, which the platform counts with the channels' ones. A socket handle
// of 32-bit Windows fits the peer's int field.
namespace testing_support {

namespace {
sockaddr_in Loopback(std::uint16_t port, std::uint32_t address = INADDR_LOOPBACK) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

SOCKET Handle(int fd) { return static_cast<SOCKET>(fd); }
}  // namespace

UdpPeer::UdpPeer(std::uint16_t port, std::uint32_t address) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        ::WSACleanup();
        return;
    }
    sockaddr_in a = Loopback(port, address);
    int length = sizeof a;
    u_long nonBlocking = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        ::WSACleanup();
        return;
    }
    fd_ = static_cast<int>(s);
    port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer() {
    if (fd_ < 0) return;
    ::closesocket(Handle(fd_));
    ::WSACleanup();
}

bool UdpPeer::SendTo(std::uint16_t port, const void* data, std::size_t size) {
    sockaddr_in to = Loopback(port);
    int sent = ::sendto(Handle(fd_), static_cast<const char*>(data), static_cast<int>(size), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to);
    return sent >= 0 && static_cast<std::size_t>(sent) == size;
}

bool UdpPeer::Receive(std::vector<std::uint8_t>& bytes, int timeoutMilliseconds, std::uint32_t* from) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Handle(fd_), &readable);
    timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    if (::select(0, &readable, nullptr, nullptr, &timeout) <= 0) return false;
    bytes.resize(65536);
    sockaddr_in sender{};
    int length = sizeof sender;
    int n = ::recvfrom(Handle(fd_), reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                       reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0) return false;
    if (from) *from = ntohl(sender.sin_addr.s_addr);
    bytes.resize(static_cast<std::size_t>(n));
    return true;
}

int UdpPeer::Drain() {
    int count = 0;
    char scratch[2048];
    // A longer datagram is still taken off the queue; Windows reports it cut with WSAEMSGSIZE.
    while (::recv(Handle(fd_), scratch, sizeof scratch, 0) >= 0 || ::WSAGetLastError() == WSAEMSGSIZE) ++count;
    return count;
}

int UdpPeer::SetReceiveQueue(int bytes) {
    ::setsockopt(Handle(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    int granted = 0;
    int length = sizeof granted;
    ::getsockopt(Handle(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length);
    return granted;
}

}  // namespace testing_support
