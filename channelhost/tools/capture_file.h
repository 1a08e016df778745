#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channelhost/tools/packet_io.h"

// Recordings are pcap files: each datagram is written as the IPv4 or IPv6 and UDP packet that
// carried it (a packet that came over TCP as a datagram from the same ends), with its arrival time in nanoseconds, so that Wireshark (its OSC dissector), tshark,
// tcpdump and editcap read, filter and cut them, and a capture that one of those made of OSC
// traffic replays as it is. libpcap reads and writes them.
namespace channelhost::tools {

struct RecordedDatagram {
    std::int64_t nanoseconds = 0;  // arrival, since 1970 by the system clock
    SocketAddress from;
    SocketAddress to;
    std::vector<std::uint8_t> bytes;
};

// A packet a listener received, as a recording keeps it; its bytes are copied into `recorded`.
inline void TakeReceived(const ReceivedPacket& packet, RecordedDatagram& recorded) {
    recorded.nanoseconds = ArrivalNanoseconds(packet.arrival);
    recorded.from = packet.from;
    recorded.to = packet.to;
    recorded.bytes.assign(packet.data, packet.data + packet.size);
}

// Writes a recording: its times go to the nanosecond up to the year 2106, as far as the pcap
// format's 32 bits of seconds reach. Each datagram reaches the file when Write returns (with
// `flush`; else at the next Flush), so a recording ended by a signal or a crash keeps all it had. Every write is checked, the file's header and its
// closing included: a full disk is a ToolError (exit 1), never a recording that looks whole.
class CaptureWriter {
public:
    explicit CaptureWriter(const std::string& path);  // ToolError when the file cannot be made
    ~CaptureWriter();                                 // closes without a check, if Close did not
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;
    void Write(const RecordedDatagram& datagram, bool flush = true);
    // Hands what Write kept to the system; ToolError when the disk refuses it.
    void Flush();
    // Flushes, syncs and closes the file; ToolError when any of it fails.
    void Close();

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string path_;
    std::uint16_t nextId_ = 0;
};

// Reads a capture as it goes, one datagram at a time (a capture of any size takes the memory of
// its largest datagram, and of the fragments waiting to be put together): a pcap or pcapng file
// of raw IP, Ethernet (VLAN tags too), Linux cooked (v1 and v2) or loopback frames, UDP over
// IPv4 or IPv6. IP fragments are put together again, as a receiving system would; the datagram
// takes the time of the fragment that completed it.
class CaptureReader {
public:
    // ToolError (exit 2) when the file is no capture that can be read.
    explicit CaptureReader(const std::string& path);
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    // The next UDP datagram, in file order; false at the end of the capture or where it is cut.
    bool Next(RecordedDatagram& datagram);
    // Packets left out so far: other protocols and link types, frames cut by the snapshot length,
    // broken headers, time stamps out of range, fragments never completed (counted at the end).
    std::size_t Skipped() const { return skipped_; }
    // After Next gave false: why the capture ended before its end (libpcap's words, "truncated
    // dump file; ..."), or an empty text when it ended where it should.
    const std::string& Cut() const { return cut_; }

    struct Fragments;  // IP fragments waiting for the rest of their datagram

private:
    enum class Frame { datagram, fragment, leftOut };
    Frame ReadFrame(const std::uint8_t* frame, std::size_t captured, RecordedDatagram& datagram);

    void* pcap_ = nullptr;
    int link_ = 0;
    std::unique_ptr<Fragments> fragments_;
    std::vector<std::uint8_t> whole_;  // the transport part of the last datagram put together
    std::size_t skipped_ = 0;
    std::string cut_;
    bool ended_ = false;
};

// A whole capture read at once (tests, small files): its datagrams, what was left out and where
// it was cut.
struct Capture {
    std::vector<RecordedDatagram> datagrams;
    std::size_t skipped = 0;
    std::string cut;
};
Capture ReadCapture(const std::string& path);

// The IPv4 and UDP packet that carries `datagram` (checksums included), as a recording stores it;
// IPv6 when an end is IPv6 (an IPv4 end then as an IPv4-mapped address).
std::vector<std::uint8_t> UdpPacket(const RecordedDatagram& datagram, std::uint16_t id);

}  // namespace channelhost::tools
