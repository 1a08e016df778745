#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// A plain UDP socket on 127.0.0.1, outside the socket layer the channels use: the far end of a
// test's datagrams. Binds `port`, or one the system picks for 0, on `address` (host order,
// another loopback address such as 127.0.0.2 for a second sender); every wait is bounded.
class UdpPeer {
public:
    static constexpr std::uint32_t loopback = 0x7F000001;  // 127.0.0.1
    explicit UdpPeer(std::uint16_t port = 0, std::uint32_t address = loopback);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool Ok() const { return fd_ >= 0; }
    std::uint16_t Port() const { return port_; }

    // Sends `size` bytes to 127.0.0.1:`port`; true when the platform took the whole datagram.
    bool SendTo(std::uint16_t port, const void* data, std::size_t size);
    bool SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
        return SendTo(port, bytes.data(), bytes.size());
    }
    // Waits at most `timeoutMilliseconds` for one datagram; its bytes (and, when `from` is given,
    // its sender's address in host order), or false on time-out.
    bool Receive(std::vector<std::uint8_t>& bytes, int timeoutMilliseconds, std::uint32_t* from = nullptr);
    // Throws away every datagram waiting now; returns how many.
    int Drain();
    // Asks for a receive queue of `bytes` (the platform may round or cap it); returns what it
    // granted.
    int SetReceiveQueue(int bytes);

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A UDP port on 127.0.0.1 that was free a moment ago (bound, then let go), for a channel that
// binds its own socket. It comes from a window of ports of this process's own, below the range
// the system picks from for port 0, so that neither a peer nor a test running beside this one
// takes it before the channel binds it.
std::uint16_t FreeUdpPort();

}  // namespace testing_support
