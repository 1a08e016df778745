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
#include "channelhost/tools/udp.h"
#include "fuzz/fuzz_support.h"

namespace {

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
    // A recording's seconds are 32 bits wide (until 2106); its datagrams came over IPv4.
    constexpr std::uint64_t latest = (std::uint64_t{1} << 32) * 1000000000u;
    Input in{data, size};
    std::vector<RecordedDatagram> out;
    while (in.left > 0 && out.size() < 64) {
        RecordedDatagram d;
        d.nanoseconds = static_cast<std::int64_t>(in.Take(8) % latest);
        d.from.sin_family = d.to.sin_family = AF_INET;
        d.from.sin_addr.s_addr = static_cast<in_addr_t>(in.Take(4));
        d.from.sin_port = static_cast<in_port_t>(in.Take(2));
        d.to.sin_addr.s_addr = static_cast<in_addr_t>(in.Take(4));
        d.to.sin_port = static_cast<in_port_t>(in.Take(2));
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
        FUZZ_CHECK(d.from.sin_addr.s_addr == w.from.sin_addr.s_addr && d.from.sin_port == w.from.sin_port);
        FUZZ_CHECK(d.to.sin_addr.s_addr == w.to.sin_addr.s_addr && d.to.sin_port == w.to.sin_port);
        FUZZ_CHECK(d.bytes == w.bytes);
    }
    FUZZ_CHECK(n == written.size());
    FUZZ_CHECK(reader.Skipped() == 0);
    FUZZ_CHECK(reader.Cut().empty());
    return 0;
}
