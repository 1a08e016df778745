#include "channelhost/tools/capture_file.h"

#include "channelhost/tools/pcap_library.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>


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

std::uint32_t Big32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

constexpr std::uint16_t etherIpv4 = 0x0800;
constexpr std::uint16_t etherIpv6 = 0x86DD;

// The address families a loopback frame's first four bytes give for IPv4 and IPv6: 2 and, as
// the capturing system numbers it, 10 (Linux), 24, 28 or 30 (the BSDs, macOS); in the capturing
// machine's byte order (DLT_NULL), which may not be ours, or in network order (DLT_LOOP).
int LoopbackVersion(const std::uint8_t* p) {
    const std::uint32_t big = Big32(p);
    const std::uint32_t little = static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
                                 static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    for (std::uint32_t family : {big, little}) {
        if (family == 2) return 4;
        if (family == 10 || family == 24 || family == 28 || family == 30) return 6;
    }
    return 0;
}

int EtherVersion(std::uint16_t type) { return type == etherIpv4 ? 4 : type == etherIpv6 ? 6 : 0; }

// The IP packet inside a captured frame of link type `link`, or null when the frame carries
// something else; `version` is the IP version the link layer says it is (0: it does not say).
const std::uint8_t* IpPacket(int link, const std::uint8_t* frame, std::size_t captured, std::size_t& size, int& version) {
    std::size_t skip = 0;
    version = 0;
    switch (link) {
        case DLT_RAW: break;
        case DLT_IPV4: version = 4; break;
        case DLT_IPV6: version = 6; break;
        case DLT_EN10MB: {
            if (captured < 14) return nullptr;
            std::uint16_t type = Big16(frame + 12);
            skip = 14;
            while ((type == 0x8100 || type == 0x88A8) && captured >= skip + 4) {  // VLAN tags
                type = Big16(frame + skip + 2);
                skip += 4;
            }
            version = EtherVersion(type);
            break;
        }
        case DLT_LINUX_SLL:  // packet type, address type and length, 8 address bytes, protocol
            if (captured < 16) return nullptr;
            version = EtherVersion(Big16(frame + 14));
            skip = 16;
            break;
        case DLT_LINUX_SLL2:  // protocol first
            if (captured < 20) return nullptr;
            version = EtherVersion(Big16(frame));
            skip = 20;
            break;
        case DLT_NULL:
        case DLT_LOOP:
            if (captured < 4) return nullptr;
            version = LoopbackVersion(frame);
            skip = 4;
            break;
        default: return nullptr;
    }
    if (link != DLT_RAW && version == 0) return nullptr;
    if (captured <= skip) return nullptr;
    size = captured - skip;
    return frame + skip;
}

// An IP packet's ends and transport part, and where it stands among fragments.
struct IpPart {
    int version = 0;
    std::uint8_t source[16]{};
    std::uint8_t destination[16]{};
    std::uint8_t protocol = 0;  // of the transport part (of the whole datagram, for a fragment)
    const std::uint8_t* transport = nullptr;
    std::size_t transportSize = 0;
    bool fragment = false;
    std::uint32_t id = 0;
    std::size_t offset = 0;  // of this fragment's bytes in the datagram's transport part
    bool more = false;       // fragments follow
};

bool ReadIpv4(const std::uint8_t* ip, std::size_t size, IpPart& part) {
    if (size < ipv4HeaderSize) return false;
    const std::size_t header = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
    const std::size_t total = Big16(ip + 2);
    if (header < ipv4HeaderSize || total > size || total < header) return false;
    part.version = 4;
    std::memcpy(part.source, ip + 12, 4);
    std::memcpy(part.destination, ip + 16, 4);
    part.protocol = ip[9];
    part.transport = ip + header;
    part.transportSize = total - header;
    const std::uint16_t flags = Big16(ip + 6);
    part.more = (flags & 0x2000) != 0;
    part.offset = static_cast<std::size_t>(flags & 0x1FFF) * 8;
    part.fragment = part.more || part.offset != 0;
    part.id = Big16(ip + 4);
    return true;
}

// IPv6 with its extension headers walked up to the transport part; a fragment header marks a
// fragment. A jumbogram (payload length 0) is left out: no UDP datagram of ours is one.
bool ReadIpv6(const std::uint8_t* ip, std::size_t size, IpPart& part) {
    if (size < ipv6HeaderSize) return false;
    const std::size_t payload = Big16(ip + 4);
    if (payload == 0 || payload > size - ipv6HeaderSize) return false;
    part.version = 6;
    std::memcpy(part.source, ip + 8, 16);
    std::memcpy(part.destination, ip + 24, 16);
    std::uint8_t next = ip[6];
    const std::uint8_t* p = ip + ipv6HeaderSize;
    std::size_t left = payload;
    for (int headers = 0; headers < 16; ++headers) {
        if (next == 0 || next == 43 || next == 60) {  // hop-by-hop, routing, destination options
            if (left < 8) return false;
            const std::size_t length = (static_cast<std::size_t>(p[1]) + 1) * 8;
            if (length > left) return false;
            next = p[0];
            p += length;
            left -= length;
        } else if (next == 44) {  // fragment
            if (left < 8 || part.fragment) return false;
            next = p[0];
            const std::uint16_t field = Big16(p + 2);
            part.offset = field & 0xFFF8u;
            part.more = (field & 1u) != 0;
            part.id = Big32(p + 4);
            part.fragment = part.more || part.offset != 0;
            p += 8;
            left -= 8;
        } else {
            part.protocol = next;
            part.transport = p;
            part.transportSize = left;
            return true;
        }
    }
    return false;
}

// A UDP header and its payload in a transport part.
bool ReadUdp(const std::uint8_t* udp, std::size_t available, RecordedDatagram& out) {
    if (available < udpHeaderSize) return false;
    const std::size_t length = Big16(udp + 4);
    if (length < udpHeaderSize || length > available) return false;
    out.from.SetPort(Big16(udp));
    out.to.SetPort(Big16(udp + 2));
    out.bytes.assign(udp + udpHeaderSize, udp + length);
    return true;
}

// Nanoseconds since 1970 from a record's time, false when they do not fit (a pcapng interface's
// time offset can move seconds anywhere).
bool Nanoseconds(std::int64_t seconds, std::int64_t fraction, std::int64_t& out) {
    std::int64_t scaled = 0;
    return !__builtin_mul_overflow(seconds, std::int64_t{1000000000}, &scaled) &&
           !__builtin_add_overflow(scaled, fraction, &out);
}

}  // namespace

namespace {

// An end's 16 bytes as IPv6 carries it: itself, or an IPv4 address mapped (::ffff:a.b.c.d).
void Ipv6Bytes(const SocketAddress& a, std::uint8_t* out) {
    if (a.Family() == AF_INET6) {
        std::memcpy(out, a.Bytes(), 16);
        return;
    }
    std::memset(out, 0, 16);
    out[10] = out[11] = 0xFF;
    if (a.Family() == AF_INET) std::memcpy(out + 12, a.Bytes(), 4);
}

}  // namespace

std::vector<std::uint8_t> UdpPacket(const RecordedDatagram& datagram, std::uint16_t id) {
    const bool v6 = datagram.from.Family() == AF_INET6 || datagram.to.Family() == AF_INET6;
    const std::size_t ipHeader = v6 ? ipv6HeaderSize : ipv4HeaderSize;
    const std::size_t udpLength = udpHeaderSize + datagram.bytes.size();
    std::vector<std::uint8_t> packet(ipHeader + udpLength, 0);
    std::uint8_t* ip = packet.data();
    std::uint32_t sum = 0;  // of the pseudo-header: addresses, protocol, length
    if (v6) {
        ip[0] = 0x60;  // version 6
        PutBig16(ip + 4, static_cast<std::uint32_t>(udpLength));
        ip[6] = udpProtocol;
        ip[7] = 64;
        Ipv6Bytes(datagram.from, ip + 8);
        Ipv6Bytes(datagram.to, ip + 24);
        sum = SumWords(ip + 8, 32);
    } else {
        ip[0] = 0x45;  // version 4, 20-byte header
        PutBig16(ip + 2, static_cast<std::uint32_t>(packet.size()));
        PutBig16(ip + 4, id);
        PutBig16(ip + 6, 0x4000);  // don't fragment
        ip[8] = 64;
        ip[9] = udpProtocol;
        static const std::uint8_t none[4] = {};
        std::memcpy(ip + 12, datagram.from.Family() == AF_INET ? datagram.from.Bytes() : none, 4);
        std::memcpy(ip + 16, datagram.to.Family() == AF_INET ? datagram.to.Bytes() : none, 4);
        PutBig16(ip + 10, FoldSum(SumWords(ip, ipv4HeaderSize)));
        sum = SumWords(ip + 12, 8);
    }
    std::uint8_t* udp = ip + ipHeader;
    PutBig16(udp, datagram.from.Port());
    PutBig16(udp + 2, datagram.to.Port());
    PutBig16(udp + 4, static_cast<std::uint32_t>(udpLength));
    if (!datagram.bytes.empty()) std::memcpy(udp + udpHeaderSize, datagram.bytes.data(), datagram.bytes.size());
    // The checksum over the pseudo-header and the datagram; a result of 0 is sent as FFFF, 0
    // meaning "none".
    sum += udpProtocol + static_cast<std::uint32_t>(udpLength);
    std::uint16_t check = FoldSum(SumWords(udp, udpLength, sum));
    PutBig16(udp + 6, check == 0 ? 0xFFFF : check);
    return packet;
}

struct CaptureWriter::Handles {
    pcap_t* pcap = nullptr;
    pcap_dumper_t* dumper = nullptr;
    ~Handles() {
        if (dumper) Pcap().dump_close(dumper);
        if (pcap) Pcap().close(pcap);
    }
};

namespace {

// What a failed write says: the path, and the system's words for why (errno after a failed
// flush is the write's own).
std::string WriteFailure(const std::string& path) {
    return "cannot write the recording " + path + ": the disk refused it (" + std::strerror(errno) + ")";
}

}  // namespace

CaptureWriter::CaptureWriter(const std::string& path) : handles_(std::make_unique<Handles>()), path_(path) {
    handles_->pcap = Pcap().open_dead_with_tstamp_precision(DLT_RAW, 262144, PCAP_TSTAMP_PRECISION_NANO);
    if (!handles_->pcap) throw ToolError("cannot write " + path + ": libpcap gave no handle", 2);
    handles_->dumper = Pcap().dump_open(handles_->pcap, path.c_str());
    if (!handles_->dumper) throw ToolError("cannot write " + path + ": " + Pcap().geterr(handles_->pcap), 2);
    // The header sits in the stream's buffer until a flush: a disk that cannot take even that
    // is found now, not at the end of a recording that never was.
    errno = 0;
    if (Pcap().dump_flush(handles_->dumper) != 0) throw ToolError(WriteFailure(path), 1);
}

CaptureWriter::~CaptureWriter() = default;

void CaptureWriter::Write(const RecordedDatagram& datagram, bool flush) {
    if (!handles_->dumper) throw ToolError("the recording " + path_ + " is closed", 1);
    const std::vector<std::uint8_t> packet = UdpPacket(datagram, nextId_++);
    pcap_pkthdr header{};
    // With nanosecond precision, libpcap takes tv_usec as nanoseconds.
    header.ts.tv_sec = static_cast<time_t>(datagram.nanoseconds / 1000000000);
    header.ts.tv_usec = static_cast<suseconds_t>(datagram.nanoseconds % 1000000000);
    header.caplen = header.len = static_cast<bpf_u_int32>(packet.size());
    Pcap().dump(reinterpret_cast<u_char*>(handles_->dumper), &header, packet.data());
    if (flush) Flush();
}

void CaptureWriter::Flush() {
    if (!handles_->dumper) throw ToolError("the recording " + path_ + " is closed", 1);
    errno = 0;
    if (Pcap().dump_flush(handles_->dumper) != 0) throw ToolError(WriteFailure(path_), 1);
}

void CaptureWriter::Close() {
    if (!handles_->dumper) return;
    errno = 0;
    if (Pcap().dump_flush(handles_->dumper) != 0) throw ToolError(WriteFailure(path_), 1);
    // libpcap's close gives no result: a copy of the descriptor outlives it to sync and close.
    const int fd = ::dup(::fileno(Pcap().dump_file(handles_->dumper)));
    Pcap().dump_close(handles_->dumper);
    handles_->dumper = nullptr;
    if (fd < 0) throw ToolError(WriteFailure(path_), 1);
    // A pipe or a device cannot be synced, and needs not be.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced) errno = syncError;
    if (!synced || !closed) throw ToolError(WriteFailure(path_), 1);
}

// Fragments of IP datagrams, by their ends and identification, put together in place: each
// datagram's transport part (at most 65,535 bytes) with a bit per 8-byte block received.
struct CaptureReader::Fragments {
    // Datagrams put together at once; more pending drop the oldest (counted as left out).
    static constexpr std::size_t maxPending = 64;
    static constexpr std::size_t maxTransport = 65535;

    struct Pending {
        int version = 0;
        std::uint8_t source[16]{};
        std::uint8_t destination[16]{};
        std::uint8_t protocol = 0;
        std::uint32_t id = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<bool> blocks;       // 8-byte blocks received
        std::size_t total = 0;          // known once the last fragment came; 0 before
        bool Same(const IpPart& p) const {
            return version == p.version && protocol == p.protocol && id == p.id &&
                   std::memcmp(source, p.source, sizeof source) == 0 &&
                   std::memcmp(destination, p.destination, sizeof destination) == 0;
        }
    };
    std::vector<Pending> pending;  // oldest first

    // Adds a fragment; true when it completed its datagram, whose transport part is then in
    // `whole`. `dropped` counts datagrams given up.
    bool Add(const IpPart& part, std::vector<std::uint8_t>& whole, std::size_t& dropped) {
        const std::size_t end = part.offset + part.transportSize;
        // Every fragment but the last carries a multiple of 8 bytes.
        if (end > maxTransport || (part.more && part.transportSize % 8 != 0) || part.transportSize == 0) {
            ++dropped;
            return false;
        }
        auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.Same(part); });
        if (it == pending.end()) {
            if (pending.size() == maxPending) {
                pending.erase(pending.begin());
                ++dropped;
            }
            Pending p;
            p.version = part.version;
            std::memcpy(p.source, part.source, sizeof p.source);
            std::memcpy(p.destination, part.destination, sizeof p.destination);
            p.protocol = part.protocol;
            p.id = part.id;
            pending.push_back(std::move(p));
            it = pending.end() - 1;
        }
        Pending& p = *it;
        if (!part.more) {
            if ((p.total != 0 && p.total != end) || end < p.bytes.size()) {
                pending.erase(it);  // two different ends, or bytes past the end: broken
                ++dropped;
                return false;
            }
            p.total = end;
        } else if (p.total != 0 && end > p.total) {
            pending.erase(it);
            ++dropped;
            return false;
        }
        if (p.bytes.size() < end) p.bytes.resize(end);
        std::memcpy(p.bytes.data() + part.offset, part.transport, part.transportSize);
        const std::size_t blocks = (end + 7) / 8;
        if (p.blocks.size() < blocks) p.blocks.resize(blocks, false);
        for (std::size_t b = part.offset / 8; b < blocks; ++b) p.blocks[b] = true;
        if (p.total == 0 || std::find(p.blocks.begin(), p.blocks.end(), false) != p.blocks.end()) return false;
        whole.swap(p.bytes);
        pending.erase(it);
        return true;
    }
};

CaptureReader::CaptureReader(const std::string& path) : fragments_(std::make_unique<Fragments>()) {
    char error[PCAP_ERRBUF_SIZE] = "";
    pcap_t* pcap = Pcap().open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (!pcap) throw ToolError("cannot read " + path + ": " + error, 2);
    pcap_ = pcap;
    link_ = Pcap().datalink(pcap);
}

CaptureReader::~CaptureReader() { Pcap().close(static_cast<pcap_t*>(pcap_)); }

CaptureReader::Frame CaptureReader::ReadFrame(const std::uint8_t* frame, std::size_t captured, RecordedDatagram& d) {
    std::size_t size = 0;
    int linkVersion = 0;
    const std::uint8_t* ip = IpPacket(link_, frame, captured, size, linkVersion);
    if (!ip) return Frame::leftOut;
    const int version = ip[0] >> 4;
    if (linkVersion != 0 && version != linkVersion) return Frame::leftOut;
    IpPart part;
    if (!(version == 4 ? ReadIpv4(ip, size, part) : version == 6 ? ReadIpv6(ip, size, part) : false)) return Frame::leftOut;
    if (part.protocol != udpProtocol) return Frame::leftOut;
    const std::uint8_t* transport = part.transport;
    std::size_t transportSize = part.transportSize;
    if (part.fragment) {
        // A fragment that does not complete its datagram is a part of it: neither left out nor
        // a datagram yet. What is given up is counted when it is.
        if (!fragments_->Add(part, whole_, skipped_)) return Frame::fragment;
        transport = whole_.data();
        transportSize = whole_.size();
    }
    d.from = version == 4 ? SocketAddress::Ipv4(part.source, 0) : SocketAddress::Ipv6(part.source, 0);
    d.to = version == 4 ? SocketAddress::Ipv4(part.destination, 0) : SocketAddress::Ipv6(part.destination, 0);
    return ReadUdp(transport, transportSize, d) ? Frame::datagram : Frame::leftOut;
}

bool CaptureReader::Next(RecordedDatagram& d) {
    auto* pcap = static_cast<pcap_t*>(pcap_);
    pcap_pkthdr* header = nullptr;
    const u_char* frame = nullptr;
    while (!ended_) {
        const int result = Pcap().next_ex(pcap, &header, &frame);
        if (result != 1) {
            ended_ = true;
            if (result == PCAP_ERROR) cut_ = Pcap().geterr(pcap);
            // Fragments still waiting never made a datagram.
            skipped_ += fragments_->pending.size();
            fragments_->pending.clear();
            break;
        }
        const Frame read = header->caplen == header->len ? ReadFrame(frame, header->caplen, d) : Frame::leftOut;
        if (read == Frame::leftOut) ++skipped_;
        if (read != Frame::datagram) continue;
        // libpcap reads a pcap record's 32 bits of seconds as signed: a time from February 2038
        // on comes back as one before 1970, which no capture holds.
        std::int64_t seconds = header->ts.tv_sec;
        if (seconds < 0 && seconds >= INT32_MIN) seconds += std::int64_t{1} << 32;
        if (!Nanoseconds(seconds, static_cast<std::int64_t>(header->ts.tv_usec), d.nanoseconds)) {
            ++skipped_;
            continue;
        }
        return true;
    }
    return false;
}

Capture ReadCapture(const std::string& path) {
    CaptureReader reader(path);
    Capture capture;
    RecordedDatagram d;
    while (reader.Next(d)) capture.datagrams.push_back(std::move(d));
    capture.skipped = reader.Skipped();
    capture.cut = reader.Cut();
    return capture;
}

}  // namespace channelhost::tools
