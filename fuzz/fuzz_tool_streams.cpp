// What the OSC tools read that a peer or a file gives them beyond a datagram: TCP streams in
// either framing, fed in pieces of any size, and the monitor's lines that `send --file` reads
// back. No input may make either read past its bytes, hold more than its limit, or build a
// datagram larger than UDP carries; and every datagram read back from lines is one the monitor
// can show whole.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "channelhost/tools/message_lines.h"
#include "channelhost/tools/osc_describe.h"
#include "channelhost/tools/stream_framing.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the limit; the second: the size of the pieces the stream comes in.
    const std::size_t limit = 8 + data[0];
    const std::size_t piece = 1 + data[1] % 32;
    const std::uint8_t* stream = data + 2;
    const std::size_t length = size - 2;
    channelhost::tools::StreamReader reader(limit);
    std::size_t packets = 0;
    bool brokenSeen = false;
    const auto note = [&](const std::string& what) { FUZZ_CHECK(!what.empty()); };
    for (std::size_t at = 0; at < length; at += piece) {
        reader.Feed(
            stream + at, std::min(piece, length - at),
            [&](const std::uint8_t* p, std::size_t n) {
                FUZZ_CHECK(n <= limit);
                FUZZ_CHECK(!brokenSeen);
                // Both ends read, so that the address sanitizer sees a packet that is not all there.
                if (n > 0) {
                    volatile std::uint8_t ends = static_cast<std::uint8_t>(p[0] ^ p[n - 1]);
                    (void)ends;
                }
                ++packets;
            },
            note);
        brokenSeen = brokenSeen || reader.Broken();
    }
    reader.End(note);
    FUZZ_CHECK(packets <= length);

    const std::string text(reinterpret_cast<const char*>(stream), length);
    std::istringstream lines(text);
    channelhost::tools::MessageLineReader back(lines);
    channelhost::tools::LineDatagram d;
    std::size_t read = 0;
    while (back.Next(d)) {
        FUZZ_CHECK(d.bytes.size() <= channelhost::tools::maxUdpPayload);
        FUZZ_CHECK(d.bytes.size() % 4 == 0);
        std::string shown;
        channelhost::tools::DescribeDatagram(shown, d.bytes.data(), d.bytes.size(), "127.0.0.1:1",
                                             channelhost::tools::LineFormat::text, 0);
        // An error line begins with the sender and "error:"; a string argument may hold the words.
        FUZZ_CHECK(("\n" + shown).find("\n127.0.0.1:1 error: ") == std::string::npos);
        ++read;
    }
    FUZZ_CHECK(read + back.LeftOut() <= length + 1);
    return 0;
}
