/*
 * Puts OSC packets into a byte stream and takes them out again, with a size before each packet or
 * with SLIP framing. The writing side keeps no state. The reading side is a state machine fed with
 * pieces of any length: the first byte fixes the framing for the stream's life, and buffer_
 * carries an unfinished packet from one Feed to the next. Whole packets go to one handler and
 * problems to another, both called from within Feed, and End reports what the stream left
 * unfinished.
 */
#include "channelhost/tools/stream_framing.h"

#include "osc/wire_format.h"

namespace channelhost::tools {

namespace {

constexpr std::uint8_t slipEnd = 0xC0;
constexpr std::uint8_t slipEsc = 0xDB;
constexpr std::uint8_t slipEscEnd = 0xDC;
constexpr std::uint8_t slipEscEsc = 0xDD;
constexpr std::size_t sizeFieldBytes = 4;

}  // namespace

void AppendFramed(std::vector<std::uint8_t>& out, const std::uint8_t* packet, std::size_t size, Framing framing) {
    if (framing == Framing::sizePrefix) {
        // High byte first: a size of 300 goes out as 00 00 01 2c.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
        out.insert(out.end(), packet, packet + size);
        return;
    }
    out.push_back(slipEnd);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = packet[i];
        if (b == slipEnd) {
            out.push_back(slipEsc);
            out.push_back(slipEscEnd);
        } else if (b == slipEsc) {
            out.push_back(slipEsc);
            out.push_back(slipEscEsc);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(slipEnd);
}

void StreamReader::Feed(const std::uint8_t* data, std::size_t size, const PacketHandler& packet,
                        const NoticeHandler& notice) {
    // Leaves i alone while the framing is being found, so the byte that decides it is read again
    // below as the first byte of a size or of a frame. Once broken_ is set, later calls take
    // nothing.
    for (std::size_t i = 0; i < size && !broken_;) {
        // A size-prefixed stream begins with a size's high byte, 0 for any packet a peer sends;
        // a SLIP stream with END, or, from a sender that puts END only after each packet, with
        // the packet's own '/' or '#'.
        if (mode_ == Mode::unknown)
            mode_ = data[i] == slipEnd || data[i] == oscwire::messageStart || data[i] == oscwire::bundleStart ? Mode::slip
                                                                                                           : Mode::sizePrefix;
        if (mode_ == Mode::sizePrefix) {
            if (buffer_.size() < sizeFieldBytes) {
                buffer_.push_back(data[i++]);
                if (buffer_.size() < sizeFieldBytes) continue;
                expected_ = oscwire::ReadBig32(buffer_.data());
                if (expected_ > limit_) {
                    notice("a packet size of " + std::to_string(expected_) + " bytes is past the limit of " +
                           std::to_string(limit_) + "; the stream cannot be read on and is closed");
                    broken_ = true;
                    buffer_.clear();
                    return;
                }
            }
            // What is still missing, counting the 4 size bytes at the front of buffer_: for a
            // packet of 8 with 3 bytes here, 4 + 8 - 7 = 5. A size of 0 wants nothing and hands
            // over an empty packet at once. The packet pointer is good until the handler returns,
            // as buffer_ is cleared next.
            const std::size_t want = sizeFieldBytes + expected_ - buffer_.size();
            const std::size_t take = std::min(want, size - i);
            buffer_.insert(buffer_.end(), data + i, data + i + take);
            i += take;
            if (buffer_.size() == sizeFieldBytes + expected_) {
                packet(buffer_.data() + sizeFieldBytes, expected_);
                buffer_.clear();
            }
            continue;
        }
        const std::uint8_t b = data[i++];
        if (b == slipEnd) {
            // Two ENDs in a row frame nothing: OSC 1.1 puts one before and one after each packet.
            if (!skipping_ && !escaped_ && !buffer_.empty()) packet(buffer_.data(), buffer_.size());
            if (escaped_ && !skipping_) notice("a SLIP frame ends in an escape byte; left out");
            buffer_.clear();
            escaped_ = skipping_ = false;
            continue;
        }
        // Skipping needs no look at escapes: an END inside a packet is written as an escape pair,
        // so the next raw 0xC0 is the end of the frame.
        if (skipping_) continue;
        if (escaped_) {
            escaped_ = false;
            if (b != slipEscEnd && b != slipEscEsc) {
                notice("a SLIP frame holds an escape byte followed by 0x" + std::string(1, "0123456789abcdef"[b >> 4]) +
                       "0123456789abcdef"[b & 15] + "; left out up to its end");
                skipping_ = true;
                buffer_.clear();
                continue;
            }
            buffer_.push_back(b == slipEscEnd ? slipEnd : slipEsc);
        } else if (b == slipEsc) {
            // Kept as a member because the escape and the byte it belongs to may come in different
            // Feed calls.
            escaped_ = true;
            continue;
        } else {
            buffer_.push_back(b);
        }
        // Tested after unescaping, so the limit applies to the packet and not to its longer form
        // on the wire. A packet of exactly limit_ bytes passes.
        if (buffer_.size() > limit_) {
            notice("a SLIP frame is longer than the limit of " + std::to_string(limit_) + " bytes; left out up to its end");
            skipping_ = true;
            buffer_.clear();
            buffer_.shrink_to_fit();
        }
    }
}

void StreamReader::End(const NoticeHandler& notice) {
    if (broken_) return;
    if (mode_ == Mode::sizePrefix && !buffer_.empty()) {
        if (buffer_.size() < sizeFieldBytes)
            notice("the stream ended inside a packet's size; left out");
        else
            notice("the stream ended inside a packet (" + std::to_string(buffer_.size() - sizeFieldBytes) + " of " +
                   std::to_string(expected_) + " bytes); left out");
    }
    // A SLIP stream whose last frame has no closing END: OSC 1.1 ends each with one, so what is
    // left is a packet cut short.
    if (mode_ == Mode::slip && !skipping_ && (!buffer_.empty() || escaped_))
        notice("the stream ended inside a SLIP frame (" + std::to_string(buffer_.size()) + " bytes); left out");
    buffer_.clear();
}

}  // namespace channelhost::tools
