#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

// What the OSC tools share below the OSC: a UDP socket that listens or sends, and the arrival
// time and both ends of each datagram. The tools are ordinary programs: they block, allocate and
// throw, unlike the channels.
namespace channelhost::tools {

// A failure the user can act on, in words; the tool prints it and exits with `exitCode`.
struct ToolError : std::runtime_error {
    ToolError(const std::string& what, int exitCode) : std::runtime_error(what), exitCode(exitCode) {}
    int exitCode;
};

// "127.0.0.1:50123"
std::string AddressText(const sockaddr_in& address);

struct ReceivedDatagram {
    std::vector<std::uint8_t> bytes;
    sockaddr_in from{};
    sockaddr_in to{};   // the local address it was sent to
    timespec arrival{};  // when the system took it, by the system clock
};

// A UDP socket listening on every local IPv4 address at one port, with a receive queue large
// enough for a burst.
class UdpListener {
public:
    explicit UdpListener(std::uint16_t port);
    ~UdpListener();
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // Waits at most `timeoutMilliseconds` for one datagram; false when none came (or a signal
    // interrupted the wait).
    bool Receive(ReceivedDatagram& datagram, int timeoutMilliseconds);
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_;
    std::vector<std::uint8_t> area_;
};

// A UDP socket sending to one IPv4 address, given as a host name or a dotted number.
class UdpSender {
public:
    UdpSender(const std::string& host, std::uint16_t port);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Sends one datagram; throws ToolError when the system refuses it.
    void Send(const void* data, std::size_t size);
    const sockaddr_in& Destination() const { return to_; }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// A port given on the command line: a whole number from 1 to 65535, else ToolError (exit 2).
std::uint16_t ParsePort(const std::string& text);

// The largest payload of a UDP datagram over IPv4.
inline constexpr std::size_t maxUdpPayload = 65507;

}  // namespace channelhost::tools
