#include "channelhost/tools/capture_file.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cstring>

#include "channelhost/tools/udp.h"

namespace channelhost::tools {

namespace {

constexpr std::size_t ipv4HeaderSize = 20;
constexpr std::size_t ipv6HeaderSize = 40;
constexpr std::size_t udpHeaderSize = 8;
constexpr std::uint8_t udpProtocol = 17;

void PutBig16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

std::uint16_t Big16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// The Internet checksum's running sum of 16-bit words.
std::uint32_t SumWords(const std::uint8_t* p, std::size_t n, std::uint32_t sum = 0) {
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
    if (n % 2) sum += static_cast<std::uint32_t>(p[n - 1] << 8);
    return sum;
}

std::uint16_t FoldSum(std::uint32_t sum) {
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// The IP packet inside a captured frame of link type `link`, or null.
const std::uint8_t* IpPacket(int link, const std::uint8_t* frame, std::size_t captured, std::size_t& size) {
    std::size_t skip = 0;
    switch (link) {
        case DLT_RAW:
        case DLT_IPV4:
        case DLT_IPV6: skip = 0; break;
        case DLT_EN10MB: {
            if (captured < 14) return nullptr;
            std::size_t type = Big16(frame + 12);
            skip = 14;
            while ((type == 0x8100 || type == 0x88A8) && captured >= skip + 4) {  // VLAN tags
                type = Big16(frame + skip + 2);
                skip += 4;
            }
            if (type != 0x0800 && type != 0x86DD) return nullptr;
            break;
        }
        case DLT_LINUX_SLL: skip = 16; break;
        case DLT_LINUX_SLL2: skip = 20; break;
        case DLT_NULL:
        case DLT_LOOP: skip = 4; break;
        default: return nullptr;
    }
    if (captured <= skip) return nullptr;
    size = captured - skip;
    return frame + skip;
}

// The UDP datagram in an IP packet, when it is one and whole.
bool ReadUdp(const std::uint8_t* ip, std::size_t size, RecordedDatagram& out) {
    if (size < 1) return false;
    const int version = ip[0] >> 4;
    const std::uint8_t* udp = nullptr;
    std::size_t available = 0;
    if (version == 4) {
        if (size < ipv4HeaderSize) return false;
        const std::size_t header = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
        const std::size_t total = Big16(ip + 2);
        const bool fragment = (Big16(ip + 6) & 0x3FFF) != 0;  // more fragments, or an offset
        if (header < ipv4HeaderSize || ip[9] != udpProtocol || fragment || total > size || total < header) return false;
        out.from = sockaddr_in{};
        out.from.sin_family = AF_INET;
        std::memcpy(&out.from.sin_addr, ip + 12, 4);
        out.to = out.from;
        std::memcpy(&out.to.sin_addr, ip + 16, 4);
        udp = ip + header;
        available = total - header;
    } else if (version == 6) {
        // Addresses of IPv6 senders do not fit a recording's IPv4 ends; the bytes are what counts.
        if (size < ipv6HeaderSize || ip[6] != udpProtocol) return false;
        udp = ip + ipv6HeaderSize;
        available = std::min<std::size_t>(Big16(ip + 4), size - ipv6HeaderSize);
        out.from = sockaddr_in{};
        out.to = sockaddr_in{};
    } else {
        return false;
    }
    if (available < udpHeaderSize) return false;
    const std::size_t length = Big16(udp + 4);
    if (length < udpHeaderSize || length > available) return false;
    out.from.sin_port = htons(Big16(udp));
    out.to.sin_port = htons(Big16(udp + 2));
    out.bytes.assign(udp + udpHeaderSize, udp + length);
    return true;
}

}  // namespace

std::vector<std::uint8_t> UdpPacket(const RecordedDatagram& datagram, std::uint16_t id) {
    const std::size_t udpLength = udpHeaderSize + datagram.bytes.size();
    std::vector<std::uint8_t> packet(ipv4HeaderSize + udpLength, 0);
    std::uint8_t* ip = packet.data();
    ip[0] = 0x45;  // version 4, 20-byte header
    PutBig16(ip + 2, static_cast<std::uint32_t>(packet.size()));
    PutBig16(ip + 4, id);
    PutBig16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;
    ip[9] = udpProtocol;
    std::memcpy(ip + 12, &datagram.from.sin_addr, 4);
    std::memcpy(ip + 16, &datagram.to.sin_addr, 4);
    PutBig16(ip + 10, FoldSum(SumWords(ip, ipv4HeaderSize)));

    std::uint8_t* udp = ip + ipv4HeaderSize;
    PutBig16(udp, ntohs(datagram.from.sin_port));
    PutBig16(udp + 2, ntohs(datagram.to.sin_port));
    PutBig16(udp + 4, static_cast<std::uint32_t>(udpLength));
    if (!datagram.bytes.empty()) std::memcpy(udp + udpHeaderSize, datagram.bytes.data(), datagram.bytes.size());
    // The checksum over the pseudo-header (addresses, protocol, length) and the datagram; a
    // result of 0 is sent as FFFF, 0 meaning "none".
    std::uint32_t sum = SumWords(ip + 12, 8);
    sum += udpProtocol + static_cast<std::uint32_t>(udpLength);
    std::uint16_t check = FoldSum(SumWords(udp, udpLength, sum));
    PutBig16(udp + 6, check == 0 ? 0xFFFF : check);
    return packet;
}

struct CaptureWriter::Handles {
    pcap_t* pcap = nullptr;
    pcap_dumper_t* dumper = nullptr;
};

CaptureWriter::CaptureWriter(const std::string& path) : handles_(new Handles) {
    handles_->pcap = pcap_open_dead_with_tstamp_precision(DLT_RAW, 65535, PCAP_TSTAMP_PRECISION_NANO);
    if (handles_->pcap) handles_->dumper = pcap_dump_open(handles_->pcap, path.c_str());
    if (!handles_->dumper) {
        std::string why = handles_->pcap ? pcap_geterr(handles_->pcap) : "libpcap gave no handle";
        if (handles_->pcap) pcap_close(handles_->pcap);
        delete handles_;
        throw ToolError("cannot write " + path + ": " + why, 2);
    }
}

CaptureWriter::~CaptureWriter() {
    pcap_dump_close(handles_->dumper);
    pcap_close(handles_->pcap);
    delete handles_;
}

void CaptureWriter::Write(const RecordedDatagram& datagram) {
    const std::vector<std::uint8_t> packet = UdpPacket(datagram, nextId_++);
    pcap_pkthdr header{};
    // With nanosecond precision, libpcap takes tv_usec as nanoseconds.
    header.ts.tv_sec = static_cast<time_t>(datagram.nanoseconds / 1000000000);
    header.ts.tv_usec = static_cast<suseconds_t>(datagram.nanoseconds % 1000000000);
    header.caplen = header.len = static_cast<bpf_u_int32>(packet.size());
    pcap_dump(reinterpret_cast<u_char*>(handles_->dumper), &header, packet.data());
    if (pcap_dump_flush(handles_->dumper) != 0) throw ToolError("cannot write the recording: the disk refused it", 1);
}

Capture ReadCapture(const std::string& path) {
    char error[PCAP_ERRBUF_SIZE] = "";
    pcap_t* pcap = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (!pcap) throw ToolError("cannot read " + path + ": " + error, 2);
    const int link = pcap_datalink(pcap);
    Capture capture;
    pcap_pkthdr* header = nullptr;
    const u_char* frame = nullptr;
    int result;
    while ((result = pcap_next_ex(pcap, &header, &frame)) == 1) {
        RecordedDatagram d;
        std::size_t size = 0;
        const std::uint8_t* ip = IpPacket(link, frame, header->caplen, size);
        if (!ip || header->caplen != header->len || !ReadUdp(ip, size, d)) {
            ++capture.skipped;
            continue;
        }
        d.nanoseconds = static_cast<std::int64_t>(header->ts.tv_sec) * 1000000000 + header->ts.tv_usec;
        capture.datagrams.push_back(std::move(d));
    }
    if (result == PCAP_ERROR) {
        std::string why = pcap_geterr(pcap);
        pcap_close(pcap);
        throw ToolError("cannot read " + path + ": " + why, 2);
    }
    pcap_close(pcap);
    return capture;
}

}  // namespace channelhost::tools
