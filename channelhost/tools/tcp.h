#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channelhost/tools/packet_io.h"
#include "channelhost/tools/stream_framing.h"

// The tools' TCP, as liblo's tools speak it: OSC packets in streams, size-prefixed or SLIP.
namespace channelhost::tools {

// Takes connections on one port (every local address, IPv4 and IPv6, or one) and the OSC packets
// of every stream, either framing, each found on its own. A stream that breaks mid-packet, gives
// a size past the limit or a SLIP frame longer than it costs a notice (and, for the size, that
// connection); the listener goes on with the others.
class TcpListener : public PacketListener {
public:
    TcpListener(std::uint16_t port, const ListenOptions& options);
    ~TcpListener() override;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    std::size_t Receive(int timeoutMilliseconds) override;
    const ReceivedPacket& Packet(std::size_t index) const override { return packets_[index]; }
    std::vector<std::string> TakeNotices() override;
    std::string Describe() const override { return where_; }

    // Streams read at once; one more is closed as soon as it comes, with a notice.
    static constexpr std::size_t maxConnections = 64;

private:
    struct Connection;
    void Accept();
    // Reads what waits on one stream; false when the stream ended or broke.
    bool ReadFrom(Connection& c);

    int fd_ = -1;
    std::string where_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::vector<std::uint8_t>> store_;  // the packets of the last Receive
    std::vector<ReceivedPacket> packets_;
    std::vector<std::string> notices_;
};

// One TCP connection to a destination, each packet framed. A send that fails closes the stream
// (a packet half-written would break all after it); the next send after a second connects again.
class TcpSender : public PacketSender {
public:
    // Connects at once: ToolError (exit 1) when the destination does not take the connection.
    TcpSender(const SocketAddress& to, Framing framing);
    ~TcpSender() override;
    TcpSender(const TcpSender&) = delete;
    TcpSender& operator=(const TcpSender&) = delete;

    void Send(const PacketView* packets, std::size_t count, SendCounts& counts) override;
    std::string Describe() const override;
    const SocketAddress& Address() const override { return to_; }

private:
    // Connects; the system's words when it cannot.
    std::string Open();

    int fd_ = -1;
    SocketAddress to_;
    Framing framing_;
    std::vector<std::uint8_t> framed_;
    std::int64_t lastAttempt_ = 0;  // monotonic nanoseconds of the last connection attempt
    std::string closedWhy_;
};

}  // namespace channelhost::tools
