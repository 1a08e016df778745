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

// How long a tool's wait for a datagram lasts before it looks at the stop request again.
inline constexpr int stopCheckMilliseconds = 200;

struct ReceivedDatagram {
    std::vector<std::uint8_t> bytes;
    sockaddr_in from{};
    sockaddr_in to{};   // the local address it was sent to
    timespec arrival{};  // when the system took it, by the system clock
};

// An arrival time in nanoseconds since 1970.
inline std::int64_t ArrivalNanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Where a listener listens beyond its port.
struct ListenOptions {
    std::string bind;       // one local IPv4 address; empty: every one
    std::string multicast;  // an IPv4 group to join (on the `bind` address's interface, if given)
};

// A UDP socket listening on every local IPv4 address (or one) at one port, with a receive queue
// large enough for a burst, and a member of a multicast group if asked. Listeners of one group
// may share its port.
class UdpListener {
public:
    explicit UdpListener(std::uint16_t port, const ListenOptions& options = {});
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

// Where a tool sends to, given as "HOST:PORT" or as liblo's tools take it, "osc.udp://HOST:PORT/".
struct Destination {
    std::string host;
    std::uint16_t port = 0;
};
// True for a text that is a URL ("SCHEME://..."), which ParseDestination reads whole.
bool IsUrl(const std::string& text);
// ToolError (exit 2) for anything else, another scheme (osc.tcp://) included.
Destination ParseDestination(const std::string& text);

// The largest payload of a UDP datagram over IPv4.
inline constexpr std::size_t maxUdpPayload = 65507;

}  // namespace channelhost::tools
