#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channelhost/tools/packet_io.h"

// The tools' UDP: a listener on IPv4 and IPv6 that takes what waits in batches, and a sender.
namespace channelhost::tools {

struct UdpBatch;

// A UDP socket listening at one port on every local address, IPv4 and IPv6 (or on one), with a
// receive queue large enough for a burst, and a member of an IPv4 multicast group if asked.
// Listeners of one group may share its port.
class UdpListener : public PacketListener {
public:
    UdpListener(std::uint16_t port, const ListenOptions& options = {});
    ~UdpListener() override;
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    std::size_t Receive(int timeoutMilliseconds) override;
    const ReceivedPacket& Packet(std::size_t index) const override { return packets_[index]; }
    std::string Describe() const override { return where_; }
    std::uint16_t Port() const { return port_; }
    // The address it is bound to (unspecified for every one) and the group it joined, if any.
    const SocketAddress& Bound() const { return bound_; }
    const SocketAddress& Group() const { return group_; }

    // Datagrams taken by one Receive at most.
    static constexpr std::size_t batch = 64;

private:
    int fd_ = -1;
    std::uint16_t port_;
    std::string where_;
    SocketAddress bound_;
    SocketAddress group_;
    std::vector<std::uint8_t> area_;  // batch slots of a whole datagram each
    std::unique_ptr<UdpBatch> slots_;  // the system's records of each slot
    std::vector<ReceivedPacket> packets_;
};

// A UDP socket sending to one IPv4 or IPv6 address.
class UdpSender : public PacketSender {
public:
    explicit UdpSender(const SocketAddress& to);
    UdpSender(const std::string& host, std::uint16_t port) : UdpSender(ResolveHost(host, port)) {}
    ~UdpSender() override;
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    void Send(const PacketView* packets, std::size_t count, SendCounts& counts) override;
    using PacketSender::SendOne;
    std::string Describe() const override { return AddressText(to_); }
    const SocketAddress& Address() const override { return to_; }
    const SocketAddress& Destination() const { return to_; }

private:
    int fd_ = -1;
    SocketAddress to_;
};

// Asks for a socket queue of `bytes` (send or receive), beyond the system's cap where the
// process may (as root); what the system gives otherwise.
void AskForQueue(int fd, int option, int bytes);

}  // namespace channelhost::tools
