#pragma once
#include <netinet/in.h>

#include <cstdint>

// Plain POSIX UDP sockets on 127.0.0.1 for the socket benchmarks: the peers themselves, the
// sender that queues datagrams for a receiver, and the sink that takes what a sender sends.
namespace bench {

// The IPv4 loopback address with `port`, as sendto and bind take it.
sockaddr_in LoopbackAddress(std::uint16_t port);

class UdpSocket {
public:
    // An unbound IPv4 datagram socket (check Valid()).
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Binds to 127.0.0.1:`port` (0: a free port the platform picks) and makes receives return at once; false on failure.
    bool BindNonBlocking(std::uint16_t port);
    // The local port the socket is bound to (0 when it is not bound).
    std::uint16_t LocalPort() const;
    // Sends `size` bytes to 127.0.0.1:`port`; true when the platform took all of them.
    bool SendTo(std::uint16_t port, const void* data, std::size_t size);
    // Receives every datagram waiting and returns how many there were; never waits.
    int Drain();

private:
    int fd_;
};

}  // namespace bench
