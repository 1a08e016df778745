#pragma once
// What the UDP channel tests share: a reader channel wired to children in every slot, with the
// tests' UDP peer (outside the socket layer) sending to it, and the counts of what is held.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channel_probes.h"
#include "tests/support/channels.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"

namespace udp_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// How long a test waits for a datagram on loopback before it gives up.
constexpr int deliveryTimeoutMilliseconds = 2000;

using Peer = testing_support::UdpPeer;

// 127.0.0.1 at `port`, as the socket layer takes an address.
inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = udp::htons(port);
    a.sin_addr.s_addr = static_cast<std::uint32_t>(udp::inet_addr("127.0.0.1"));
    return a;
}

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreePort() { return testing_support::FreeUdpPort(); }

// True when nothing reaches `peer` within the bound.
inline bool Quiet(Peer& peer, int milliseconds = 50) {
    Bytes bytes;
    return !peer.Receive(bytes, milliseconds);
}

// A channel with its stored value in view.
template <typename Channel>
using Exposed = testing_support::Probe<Channel>;

// An IPv4 address in network byte order as dotted text, without a call of the socket layer.
inline std::string DottedIp(std::uint32_t address) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// The host channels a reader writes to and reads from, one in each slot.
struct ReaderChildren {
    host::TextChannel ip;
    host::ValueChannel port;
    host::ValueChannel mode;
    host::TextChannel text;
    host::ValueChannel value;
    host::VectorChannel vector;
    host::MatrixChannel matrix;
    host::BufferChannel buffer;   // Portcatch slot 7
    host::TextChannel pattern;    // Harkport slot 7
    host::TextChannel senderIp;
    host::ValueChannel senderPort;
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
    // The socket the channel made at its first evaluation, as the seamed layer saw it, or
    // INVALID_SOCKET when it made none.
    SOCKET socket = INVALID_SOCKET;

    void LinkPort(float value) {
        children.port.SetFloat(value);
        host::LinkChild(*channel, udp::localPortSlot, &children.port);
    }
    void LinkMode(float value) {
        children.mode.SetFloat(value);
        if (channel->GetChild(udp::decodeModeSlot) != &children.mode) host::LinkChild(*channel, udp::decodeModeSlot, &children.mode);
    }
    // Every output slot, 3 to 9.
    void LinkOutputs() {
        host::LinkChild(*channel, udp::textSlot, &children.text);
        host::LinkChild(*channel, udp::valueSlot, &children.value);
        host::LinkChild(*channel, udp::vectorSlot, &children.vector);
        host::LinkChild(*channel, udp::matrixSlot, &children.matrix);
        if constexpr (isHarkport)
            host::LinkChild(*channel, Harkport::addressSlot, &children.pattern);
        else
            host::LinkChild(*channel, Portcatch::bufferSlot, &children.buffer);
        host::LinkChild(*channel, udp::senderIpSlot, &children.senderIp);
        host::LinkChild(*channel, udp::senderPortSlot, &children.senderPort);
    }

    // The first evaluation: binds `listenPort` on every local interface. Its status.
    float Start(std::uint16_t listenPort) {
        port = listenPort;
        LinkPort(listenPort);
        const std::int64_t opened = udp::seam::Snapshot().socketsOpened;
        float status = channel->GetFloat();
        socket = udp::seam::Snapshot().socketsOpened > opened ? udp::seam::NewestSocket() : INVALID_SOCKET;
        return status;
    }
    // Binds a free port with every output linked; true when the set-up succeeded.
    bool Listen() {
        LinkOutputs();
        return Start(FreePort()) == 0.0f && Listening();
    }
    // Whether the channel's socket is bound, non-blocking and still open.
    bool Listening() const { return udp::seam::IsListening(socket); }
    // The local address the channel's set-up bound, or tried to.
    std::string BoundIp() const { return DottedIp(udp::seam::LastBind().ip); }
    std::uint16_t BoundPort() const { return udp::seam::LastBind().port; }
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
