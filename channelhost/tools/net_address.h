#pragma once
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// Where the OSC tools listen and send: IPv4 and IPv6 addresses with a port, and the forms a user
// gives them in (a port, HOST:PORT, [V6]:PORT, and liblo's osc.udp:// and osc.tcp:// URLs). The
// channels stay IPv4; only the tools speak IPv6 and TCP.
namespace channelhost::tools {

// A failure the user can act on, in words; the tool prints it and exits with `exitCode`.
struct ToolError : std::runtime_error {
    ToolError(const std::string& what, int exitCode) : std::runtime_error(what), exitCode(exitCode) {}
    int exitCode;
};

// "what: the system's words for errno".
std::string SystemError(const std::string& what);

// An IPv4 or IPv6 address with a port. An IPv4 peer seen through an IPv6 socket
// (::ffff:127.0.0.1) is kept as the IPv4 address it is.
class SocketAddress {
public:
    SocketAddress() = default;
    // Copies what a socket call gave; false-y (Family() 0) for another family.
    SocketAddress(const sockaddr* address, socklen_t length);
    static SocketAddress Ipv4(const void* fourBytes, std::uint16_t port);
    static SocketAddress Ipv6(const void* sixteenBytes, std::uint16_t port);
    // A numeric address ("127.0.0.1", "::1", "[::1]"); Family() 0 when the text is none.
    static SocketAddress Numeric(const std::string& text, std::uint16_t port);

    int Family() const { return storage_.ss_family; }  // AF_INET, AF_INET6, or 0 for none
    std::uint16_t Port() const;
    void SetPort(std::uint16_t port);
    // The 4 or 16 bytes of the address, network order.
    const std::uint8_t* Bytes() const;
    bool IsLoopback() const;
    bool IsUnspecified() const;  // 0.0.0.0 or ::
    bool SameHost(const SocketAddress& other) const;  // the address alone, the port aside
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t Length() const;

private:
    sockaddr_storage storage_{};
};

// "127.0.0.1:50123", "[::1]:50123"; "?" for none.
std::string AddressText(const SocketAddress& address);

// Finds the address of a host name or number; IPv4 first, since the channels listen on IPv4
// ("localhost" is 127.0.0.1), IPv6 when the host has no IPv4 address. ToolError (exit 2) when it
// has none.
SocketAddress ResolveHost(const std::string& host, std::uint16_t port);

// A port given on the command line: a whole number from 1 to 65535, else ToolError (exit 2).
std::uint16_t ParsePort(const std::string& text);

enum class Transport { udp, tcp };
// How OSC packets follow one another in a TCP stream: OSC 1.0's 4-byte size before each, or
// OSC 1.1's SLIP frames (RFC 1055, with an END byte before and after each).
enum class Framing { sizePrefix, slip };

// Where a tool sends to: "HOST:PORT", "[V6]:PORT", or a URL as liblo's tools take one,
// "osc.udp://HOST:PORT/", "osc.tcp://HOST:PORT/" (size-prefixed) and "osc.slip://HOST:PORT/"
// (SLIP over TCP).
struct Destination {
    Transport transport = Transport::udp;
    Framing framing = Framing::sizePrefix;
    std::string host;
    std::uint16_t port = 0;
};
// True for a text that is a URL ("SCHEME://..."), which ParseDestination reads whole.
bool IsUrl(const std::string& text);
// ToolError (exit 2) for anything else, another scheme included.
Destination ParseDestination(const std::string& text);

// Where a tool listens: a port, or "osc.udp://:PORT/", "osc.udp://ADDRESS:PORT/",
// "osc.tcp://:PORT/" (either framing arrives there). `bind` is empty for every local address.
struct ListenAddress {
    Transport transport = Transport::udp;
    std::string bind;
    std::uint16_t port = 0;
};
// ToolError (exit 2) for what is neither.
ListenAddress ParseListenAddress(const std::string& text);

// "UDP port 9000", "TCP port 9000 of ::1".
std::string ListenText(const ListenAddress& where);
// "osc.udp://127.0.0.1:9000/" for a destination as a user reads it back.
std::string DestinationText(const Destination& d, const SocketAddress& resolved);

}  // namespace channelhost::tools
