#pragma once
// What the UDP channel tests share: the test's own UDP peer (plain POSIX sockets, outside the
// socket layer), free ports, and a reader channel wired to children in every slot.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/data_channels.h"
#include "tests/support/channels.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/socket_seam.h"

namespace udp_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// How long a test waits for a datagram on loopback before it gives up.
constexpr int deliveryTimeoutMilliseconds = 2000;

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ::htons(port);
    a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return a;
}

// The test's side of a conversation: a UDP socket bound to 127.0.0.1 on a port the system
// picks (or the one asked for), every wait bounded.
class Peer {
public:
    explicit Peer(std::uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port);
        socklen_t length = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ::ntohs(a.sin_port);
    }
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Ok() const { return fd_ >= 0; }
    std::uint16_t Port() const { return port_; }

    bool SendTo(std::uint16_t port, const Bytes& bytes) const {
        sockaddr_in to = Loopback(port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }
    // One datagram within the bound, with its sender's port; false on time-out.
    bool Receive(Bytes& bytes, int timeoutMilliseconds = deliveryTimeoutMilliseconds,
                 std::uint16_t* senderPort = nullptr) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMilliseconds) != 1) return false;
        bytes.assign(65536, 0);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return false;
        bytes.resize(static_cast<std::size_t>(n));
        if (senderPort) *senderPort = ::ntohs(from.sin_port);
        return true;
    }
    // True when nothing arrives within the bound.
    bool Quiet(int milliseconds = 50) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, milliseconds) == 0;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreePort() { return Peer().Port(); }

// Whether `port` can be bound on every local interface now.
inline bool PortFree(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ::htons(port);
    bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

// A channel with its stored value (the one its Aco_FloatChannel base holds) in view.
template <typename Channel>
struct Exposed : Channel {
    float StoredValue() const { return this->currentValue; }
};

// The host channels a reader writes to and reads from, one in each slot.
struct ReaderChildren {
    A3d_TextChannel ip;
    A3d_ValueChannel port;
    A3d_ValueChannel mode;
    A3d_TextChannel text;
    A3d_ValueChannel value;
    A3d_VectorChannel vector;
    A3d_MatrixChannel matrix;
    A3d_BufferChannel buffer;   // Portcatch slot 7
    A3d_TextChannel pattern;    // Harkport slot 7
    A3d_TextChannel senderIp;
    A3d_ValueChannel senderPort;
};

// A reader (Portcatch or Harkport) with its children and a peer that sends to it.
template <typename Reader>
class ReaderRig {
public:
    static constexpr bool isHarkport = std::is_same_v<Reader, Harkport>;

    ReaderChildren children;
    std::unique_ptr<Exposed<Reader>> channel = testing_support::MakeChannel<Exposed<Reader>>();
    Peer peer;
    std::uint16_t port = 0;
    SOCKET socket = INVALID_SOCKET;

    void LinkPort(float value) {
        children.port.SetFloat(value);
        channel->LinkChild(1, &children.port);
    }
    void LinkMode(float value) {
        children.mode.SetFloat(value);
        if (channel->GetChild(2) != &children.mode) channel->LinkChild(2, &children.mode);
    }
    // Every output slot, 3 to 9.
    void LinkOutputs() {
        channel->LinkChild(3, &children.text);
        channel->LinkChild(4, &children.value);
        channel->LinkChild(5, &children.vector);
        channel->LinkChild(6, &children.matrix);
        if constexpr (isHarkport)
            channel->LinkChild(7, &children.pattern);
        else
            channel->LinkChild(7, &children.buffer);
        channel->LinkChild(8, &children.senderIp);
        channel->LinkChild(9, &children.senderPort);
    }

    // The first evaluation: binds `listenPort` on every local interface. Its status.
    float Start(std::uint16_t listenPort) {
        port = listenPort;
        LinkPort(listenPort);
        float status = channel->GetFloat();
        socket = udp::seam::NewestSocket();
        return status;
    }
    // Binds a free port with every output linked; true when the set-up succeeded.
    bool Listen() {
        LinkOutputs();
        return Start(FreePort()) == 0.0f && channel->Endpoint().Ready();
    }
    // Sends `bytes` from the peer, waits (bounded) until they are waiting at the channel's
    // socket, and evaluates the channel once.
    float Deliver(const Bytes& bytes) {
        peer.SendTo(port, bytes);
        udp::seam::WaitReadable(socket, deliveryTimeoutMilliseconds);
        return channel->GetFloat();
    }
};

// Open start-ups and sockets of the process, to compare before and after.
struct Holdings {
    std::int64_t startups = udp::seam::OpenStartups();
    std::int64_t sockets = udp::seam::OpenSockets();
    std::int64_t unknownCloses = udp::seam::Snapshot().unknownCloses;
    bool operator==(const Holdings& o) const {
        return startups == o.startups && sockets == o.sockets && unknownCloses == o.unknownCloses;
    }
};

}  // namespace udp_testing
