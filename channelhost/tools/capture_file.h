#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Recordings are pcap files: each datagram is written as the IPv4 and UDP packet that carried
// it, with its arrival time in nanoseconds, so that Wireshark (its OSC dissector), tshark,
// tcpdump and editcap read, filter and cut them, and a capture that one of those made of OSC
// traffic replays as it is. libpcap reads and writes them.
namespace channelhost::tools {

struct RecordedDatagram {
    std::int64_t nanoseconds = 0;  // arrival, since 1970 by the system clock
    sockaddr_in from{};
    sockaddr_in to{};
    std::vector<std::uint8_t> bytes;
};

// Writes a recording. Each datagram reaches the file when Write returns, so a recording ended
// by a signal or a crash keeps all it had.
class CaptureWriter {
public:
    explicit CaptureWriter(const std::string& path);  // ToolError when the file cannot be made
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;
    void Write(const RecordedDatagram& datagram);

private:
    struct Handles;
    Handles* handles_;
    std::uint16_t nextId_ = 0;
};

// What a capture file held: the UDP datagrams over IPv4 or IPv6, in file order, and how many
// packets were something else (other protocols, fragments, cut captures).
struct Capture {
    std::vector<RecordedDatagram> datagrams;
    std::size_t skipped = 0;
};

// Reads a pcap or pcapng file of raw IP, Ethernet, Linux cooked or loopback packets;
// ToolError (exit 2) when it cannot.
Capture ReadCapture(const std::string& path);

// The IPv4 and UDP packet that carries `datagram` (checksums included), as a recording stores it.
std::vector<std::uint8_t> UdpPacket(const RecordedDatagram& datagram, std::uint16_t id);

}  // namespace channelhost::tools
