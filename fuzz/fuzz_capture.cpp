// The capture reader on any bytes, and the recording's round trip.
// 1. The input as a capture file (pcap or pcapng, any link type): read to its end or its cut
//    without a crash, a sanitizer report or an exception other than "cannot read".
// 2. The input as datagrams (time, both ends, bytes): written by the recorder and read back by
//    the reader, every one comes back as it went in, in order, with nothing left out or cut.
#include <sys/mman.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "channelhost/tools/capture_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using channelhost::tools::SocketAddress;

using channelhost::tools::RecordedDatagram;

// One file in memory, rewritten for each input, named by its descriptor.
struct MemoryFile {
    int fd = ::memfd_create("fuzz_capture", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void Fill(const std::uint8_t* data, std::size_t size) {
        FUZZ_CHECK(::ftruncate(fd, 0) == 0);
        FUZZ_CHECK(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    }
};

// Reads little-endian numbers off the input; zeros past its end.
struct Input {
    const std::uint8_t* p;
    std::size_t left;
    std::uint64_t Take(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes && left > 0; ++i, ++p, --left) v |= static_cast<std::uint64_t>(*p) << (8 * i);
        return v;
    }
};

std::vector<RecordedDatagram> Datagrams(const std::uint8_t* data, std::size_t size) {
    // A recording's seconds are 32 bits wide (until 2106); its datagrams came over IPv4 or IPv6.
    constexpr std::uint64_t latest = (std::uint64_t{1} << 32) * 1000000000u;
    Input in{data, size};
    std::vector<RecordedDatagram> out;
    while (in.left > 0 && out.size() < 64) {
        RecordedDatagram d;
        d.nanoseconds = static_cast<std::int64_t>(in.Take(8) % latest);
        const bool v6 = (in.Take(1) & 1) != 0;
        for (SocketAddress* end : {&d.from, &d.to}) {
            std::uint8_t address[16];
            for (std::uint8_t& b : address) b = static_cast<std::uint8_t>(in.Take(1));
            const auto port = static_cast<std::uint16_t>(in.Take(2));
            // An IPv4-mapped IPv6 address is the IPv4 address it maps, as a socket gives it.
            *end = v6 ? SocketAddress::Ipv6(address, port) : SocketAddress::Ipv4(address, port);
        }
        const std::size_t length = std::min<std::size_t>(in.Take(2) % 4096, in.left);
        d.bytes.assign(in.p, in.p + length);
        in.p += length;
        in.left -= length;
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    FUZZ_CHECK(file.fd >= 0);

    file.Fill(data, size);
    try {
        channelhost::tools::CaptureReader reader(file.path);
        RecordedDatagram d;
        while (reader.Next(d)) FUZZ_CHECK(d.bytes.size() <= 65535);
    } catch (const channelhost::tools::ToolError& e) {
        FUZZ_CHECK(std::strncmp(e.what(), "cannot read ", 12) == 0);
    }

    const std::vector<RecordedDatagram> written = Datagrams(data, size);
    {
        channelhost::tools::CaptureWriter writer(file.path);
        for (const RecordedDatagram& d : written) writer.Write(d);
        writer.Close();
    }
    channelhost::tools::CaptureReader reader(file.path);
    RecordedDatagram d;
    std::size_t n = 0;
    while (reader.Next(d)) {
        FUZZ_CHECK(n < written.size());
        const RecordedDatagram& w = written[n++];
        FUZZ_CHECK(d.nanoseconds == w.nanoseconds);
        FUZZ_CHECK(d.from.SameHost(w.from) && d.from.Port() == w.from.Port());
        FUZZ_CHECK(d.to.SameHost(w.to) && d.to.Port() == w.to.Port());
        FUZZ_CHECK(d.bytes == w.bytes);
    }
    FUZZ_CHECK(n == written.size());
    FUZZ_CHECK(reader.Skipped() == 0);
    FUZZ_CHECK(reader.Cut().empty());
    return 0;
}
