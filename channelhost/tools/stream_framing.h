#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channelhost/tools/net_address.h"

// OSC packets in a TCP stream, in the two framings liblo's tools speak: OSC 1.0's 4-byte
// big-endian size before each packet, and OSC 1.1's SLIP (RFC 1055: END 0xC0 before and after
// each packet, END and ESC 0xDB inside it written as ESC 0xDC and ESC 0xDD).
namespace channelhost::tools {

// The stream framing of `packet`, appended to `out`.
void AppendFramed(std::vector<std::uint8_t>& out, const std::uint8_t* packet, std::size_t size, Framing framing);

// Takes one stream's bytes as they come and hands over each whole packet. Which framing the
// stream has is found from its first byte: SLIP's END opens a SLIP stream,
// and so does a packet's own first byte ('/' or '#', from a sender that ends each frame with END
// but does not begin it with one, as liblo does); anything else is a size. Nothing it is given
// can make it hold more than `limit` bytes.
class StreamReader {
public:
    using PacketHandler = std::function<void(const std::uint8_t* data, std::size_t size)>;
    using NoticeHandler = std::function<void(const std::string& what)>;

    explicit StreamReader(std::size_t limit) : limit_(limit) {}

    // The next bytes of the stream. A SLIP frame past the limit or broken by a stray escape is
    // left out with a notice and the reading goes on at the next END; a size past the limit
    // breaks a size-prefixed stream for good (nothing says where the next packet begins): a
    // notice, and Broken() is true from then on.
    void Feed(const std::uint8_t* data, std::size_t size, const PacketHandler& packet, const NoticeHandler& notice);
    // The stream ended: a notice when it ended inside a packet.
    void End(const NoticeHandler& notice);
    bool Broken() const { return broken_; }

private:
    enum class Mode { unknown, sizePrefix, slip };
    std::size_t limit_;
    Mode mode_ = Mode::unknown;
    bool broken_ = false;
    std::vector<std::uint8_t> buffer_;  // the packet so far (and, size-prefixed, its size first)
    std::size_t expected_ = 0;           // size-prefixed: the packet's size once read
    bool escaped_ = false;               // SLIP: the last byte was ESC
    bool skipping_ = false;              // SLIP: leaving out the rest of a bad frame
};

}  // namespace channelhost::tools
