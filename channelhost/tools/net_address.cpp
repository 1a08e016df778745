/*
 * Turns the addresses and ports a user types into socket addresses, and socket addresses back into
 * text. Parsing runs in two steps: ParseDestination and ParseListenAddress split the text into
 * host, port and transport without any lookup, and ResolveHost later makes a SocketAddress of a
 * host. A SocketAddress whose family is 0 means "no address", which is how the constructor and
 * Numeric report failure, so callers test Family() before they use one. Bad user input ends in a
 * ToolError with exit code 2.
 */
#include "channelhost/tools/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace channelhost::tools {

// Reads errno when it runs, so call it straight after the failing call, before another library
// call can change the value.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The family is read before the length is tested, so the pointer must be valid even for a short
// address. Another family, or a length below that family's structure, leaves storage_ zeroed and
// Family() 0.
SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        std::memcpy(&storage_, address, sizeof(sockaddr_in));
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            *this = Ipv4(v6.sin6_addr.s6_addr + 12, ntohs(v6.sin6_port));
        else
            std::memcpy(&storage_, &v6, sizeof v6);
    }
}

// The four bytes are in network order already, while the port comes in host order and is swapped
// here.
SocketAddress SocketAddress::Ipv4(const void* fourBytes, std::uint16_t port) {
    SocketAddress a;
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    std::memcpy(&v4.sin_addr, fourBytes, 4);
    std::memcpy(&a.storage_, &v4, sizeof v4);
    return a;
}

SocketAddress SocketAddress::Ipv6(const void* sixteenBytes, std::uint16_t port) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(&v6.sin6_addr, sixteenBytes, 16);
    // Goes through the constructor so that an IPv4-mapped address is unwrapped here too; the
    // result of Ipv6 can therefore have the family AF_INET.
    return SocketAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
}

SocketAddress SocketAddress::Numeric(const std::string& text, std::uint16_t port) {
    std::string bare = text;
    // "[::1]" becomes "::1". The size test leaves "[]" as it is, and inet_pton then refuses it.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    std::uint8_t bytes[16];
    // inet_pton looks no names up and gives 1 only for a well-formed address. The 16 bytes hold
    // either kind; IPv4 fills the first four.
    if (::inet_pton(AF_INET, bare.c_str(), bytes) == 1) return Ipv4(bytes, port);
    if (::inet_pton(AF_INET6, bare.c_str(), bytes) == 1) return Ipv6(bytes, port);
    return {};
}

std::uint16_t SocketAddress::Port() const {
    if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
    if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
    return 0;
}

// Does nothing to an address without a family, so a port set on one is lost.
void SocketAddress::SetPort(std::uint16_t port) {
    if (Family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage_)->sin_port = htons(port);
    if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage_)->sin6_port = htons(port);
}

// Points into this object, so the result must not outlive it. Without a family it points at zero
// bytes in the IPv4 position; callers check the family first.
const std::uint8_t* SocketAddress::Bytes() const {
    if (Family() == AF_INET6) return reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr.s6_addr;
    return reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr);
}

socklen_t SocketAddress::Length() const {
    return Family() == AF_INET6 ? sizeof(sockaddr_in6) : Family() == AF_INET ? sizeof(sockaddr_in) : 0;
}

bool SocketAddress::IsLoopback() const {
    if (Family() == AF_INET) return Bytes()[0] == 127;
    if (Family() == AF_INET6) return IN6_IS_ADDR_LOOPBACK(reinterpret_cast<const in6_addr*>(Bytes()));
    return false;
}

bool SocketAddress::IsUnspecified() const {
    static const std::uint8_t zeros[16] = {};
    if (Family() == AF_INET) return std::memcmp(Bytes(), zeros, 4) == 0;
    if (Family() == AF_INET6) return std::memcmp(Bytes(), zeros, 16) == 0;
    return false;
}

// Two empty addresses are not the same host. An IPv6 scope is not compared, so fe80::1 on two
// interfaces counts as one host.
bool SocketAddress::SameHost(const SocketAddress& other) const {
    return Family() != 0 && Family() == other.Family() &&
           std::memcmp(Bytes(), other.Bytes(), Family() == AF_INET6 ? 16 : 4) == 0;
}

std::string AddressText(const SocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.Family() == 0) return "?";
    ::inet_ntop(address.Family(), address.Bytes(), text, sizeof text);
    const std::string port = std::to_string(address.Port());
    // The brackets keep the colons of an IPv6 address apart from the one before the port, in the
    // form SplitHostPort reads.
    return address.Family() == AF_INET6 ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

SocketAddress ResolveHost(const std::string& host, std::uint16_t port) {
    const SocketAddress numeric = SocketAddress::Numeric(host, port);
    if (numeric.Family() != 0) return numeric;
    std::string why;
    // One lookup per family fixes the order; a single lookup for both would leave it to the
    // system's sorting.
    for (int family : {AF_INET, AF_INET6}) {
        addrinfo hints{};
        hints.ai_family = family;
        // Naming one socket type avoids an entry per type for the same address. The address found
        // serves TCP as well.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        const int e = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (e == 0 && found) {
            // The constructor copies the first entry, so the list can be freed before the address
            // is used.
            SocketAddress a(found->ai_addr, found->ai_addrlen);
            ::freeaddrinfo(found);
            a.SetPort(port);
            if (a.Family() != 0) return a;
        }
        // Keeps the first failure: the IPv6 reason is told just when the IPv4 lookup gave no
        // error.
        if (why.empty() && e != 0) why = gai_strerror(e);
    }
    throw ToolError("cannot find the address of " + host + ": " + (why.empty() ? "no address" : why), 2);
}

std::uint16_t ParsePort(const std::string& text) {
    // Five digits at most keep std::stol within range, and the digit test refuses signs and
    // blanks. "70000" passes here and fails the range test; text that is not digits becomes 0 and
    // fails there too.
    const bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const long port = digits ? std::stol(text) : 0;
    if (port < 1 || port > 65535) throw ToolError("a port is a whole number from 1 to 65535, not " + text, 2);
    return static_cast<std::uint16_t>(port);
}

// Looks for "://" anywhere and does not check the scheme; UrlRest refuses an unknown one.
bool IsUrl(const std::string& text) { return text.find("://") != std::string::npos; }

namespace {

struct Scheme {
    const char* prefix;
    Transport transport;
    Framing framing;
};
constexpr Scheme schemes[] = {
    {"osc.udp://", Transport::udp, Framing::sizePrefix},
    {"osc.tcp://", Transport::tcp, Framing::sizePrefix},
    {"osc.slip://", Transport::tcp, Framing::slip},
};
constexpr const char* schemeList = "osc.udp://, osc.tcp:// or osc.slip://";

// Splits "HOST:PORT", "[V6]:PORT" or ":PORT" (host empty); false when it is none of them.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    // In "[::1]:9000" the bracket closes at 4, so the host is the three characters from 1 and the
    // port starts at 6. An empty port passes here and is refused by ParsePort.
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        return !host.empty();
    }
    // For "::1" the last colon leaves the host ":", which the final test refuses. The outputs are
    // written even then, so use them only after true.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // A bare IPv6 address has colons of its own: it is written in brackets before a port.
    return host.find(':') == std::string::npos;
}

// The part of a URL after its scheme, without the path's '/' (the message's address is given
// apart, as liblo's tools take it), and the scheme it has.
std::string UrlRest(const std::string& text, Scheme& scheme) {
    for (const Scheme& s : schemes) {
        const std::size_t n = std::strlen(s.prefix);
        if (text.compare(0, n, s.prefix) == 0) {
            scheme = s;
            std::string rest = text.substr(n);
            if (!rest.empty() && rest.back() == '/') rest.pop_back();
            return rest;
        }
    }
    throw ToolError(std::string("a URL begins with ") + schemeList + ", not \"" + text + "\"", 2);
}

}  // namespace

Destination ParseDestination(const std::string& text) {
    Destination d;
    std::string rest = text;
    // Without a scheme the defaults of Destination stand, which is UDP.
    if (IsUrl(text)) {
        Scheme scheme{};
        rest = UrlRest(text, scheme);
        d.transport = scheme.transport;
        d.framing = scheme.framing;
    }
    std::string host;
    std::string port;
    if (!SplitHostPort(rest, host, port) || host.empty() || rest.find('/') != std::string::npos)
        throw ToolError("a destination is HOST:PORT, [IPV6]:PORT or osc.udp://HOST:PORT/ (osc.tcp://, osc.slip://), not \"" +
                            text + "\"",
                        2);
    d.host = host;
    d.port = ParsePort(port);
    return d;
}

ListenAddress ParseListenAddress(const std::string& text) {
    ListenAddress where;
    if (!IsUrl(text)) {
        where.port = ParsePort(text);
        return where;
    }
    Scheme scheme{};
    const std::string rest = UrlRest(text, scheme);
    std::string host;
    std::string port;
    // An empty host is allowed here, unlike in ParseDestination, and stays in `bind` as every
    // local address.
    if (!SplitHostPort(rest, host, port) || rest.find('/') != std::string::npos)
        throw ToolError("a place to listen is PORT, osc.udp://:PORT/ or osc.tcp://:PORT/ (with an address before the "
                        "colon to listen on that one only), not \"" +
                            text + "\"",
                        2);
    where.transport = scheme.transport;
    where.bind = host;
    where.port = ParsePort(port);
    return where;
}

std::string ListenText(const ListenAddress& where) {
    return std::string(where.transport == Transport::tcp ? "TCP" : "UDP") + " port " + std::to_string(where.port) +
           (where.bind.empty() ? "" : " of " + where.bind);
}

std::string DestinationText(const Destination& d, const SocketAddress& resolved) {
    if (d.transport == Transport::udp) return AddressText(resolved);
    return std::string(d.framing == Framing::slip ? "osc.slip://" : "osc.tcp://") + AddressText(resolved) + "/";
}

}  // namespace channelhost::tools
