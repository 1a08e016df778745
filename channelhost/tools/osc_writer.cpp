/*
 * Builds one OSC packet in out_, throwing TooLarge rather than passing the limit. A message's
 * address goes straight into out_, while its type tags and argument bytes gather in tags_ and
 * args_ until EndMessage appends them in wire order. A packet begun inside a bundle first gets a
 * four-byte size field, filled in when it ends, so Begin and End calls must pair up and nest, with
 * arguments between BeginMessage and EndMessage.
 */
#include "channelhost/tools/osc_writer.h"

#include <cstring>

#include "osc/wire_format.h"

namespace channelhost::tools {

void OscWriter::Check(std::size_t more) const {
    // Pending tags and arguments count too, so an oversized message can fail while its arguments
    // are still being added.
    if (out_.size() + tags_.size() + args_.size() + more > limit_) throw TooLarge();
}

void OscWriter::Put32(std::vector<std::uint8_t>& to, std::uint32_t v) {
    Check(4);
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(v >> shift));
}

void OscWriter::PutString(std::vector<std::uint8_t>& to, const std::string& text) {
    const std::size_t length = std::strlen(text.c_str());
    // The extra byte guarantees a terminating zero: "abc" takes 4 bytes, "abcd" takes 8.
    const std::size_t size = oscwire::Padd4(static_cast<std::uint32_t>(length + 1));
    Check(size);
    to.insert(to.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    to.insert(to.end(), size - length, 0);
}

void OscWriter::StartElement() {
    inBundle_.push_back(openBundles_ > 0);
    if (openBundles_ == 0) return;
    sizeFields_.push_back(out_.size());
    Put32(out_, 0);
}

void OscWriter::EndElement() {
    const bool element = inBundle_.back();
    inBundle_.pop_back();
    if (!element) return;
    const std::size_t at = sizeFields_.back();
    sizeFields_.pop_back();
    // The size leaves out its own field: with the field at 16 and out_ at 28 bytes, 8 is written.
    const auto size = static_cast<std::uint32_t>(out_.size() - at - 4);
    for (int i = 0; i < 4; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
}

void OscWriter::BeginBundle(std::uint64_t timeTag) {
    StartElement();
    PutString(out_, "#bundle");
    Put32(out_, static_cast<std::uint32_t>(timeTag >> 32));
    Put32(out_, static_cast<std::uint32_t>(timeTag));
    // Raised after StartElement, or the outermost bundle would get a size field.
    ++openBundles_;
}

void OscWriter::EndBundle() {
    --openBundles_;
    EndElement();
}

void OscWriter::BeginMessage(const std::string& address) {
    StartElement();
    PutString(out_, address);
    tags_ = ",";
    args_.clear();
}

void OscWriter::EndMessage() {
    // The tags come before the arguments; both were kept apart until all tags were known.
    std::vector<std::uint8_t> tags;
    const std::string t = tags_;
    // Emptied before PutString, or Check would count the tags twice and could refuse a packet that
    // fits.
    tags_.clear();
    PutString(tags, t);
    Check(tags.size());
    out_.insert(out_.end(), tags.begin(), tags.end());
    out_.insert(out_.end(), args_.begin(), args_.end());
    args_.clear();
    EndElement();
}

void OscWriter::Int32(std::int32_t v) {
    Tag('i');
    Put32(args_, static_cast<std::uint32_t>(v));
}

void OscWriter::Int64(std::int64_t v) {
    Tag('h');
    Put32(args_, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
    Put32(args_, static_cast<std::uint32_t>(v));
}

void OscWriter::Float(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Tag('f');
    Put32(args_, bits);
}

void OscWriter::Double(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Tag('d');
    Put32(args_, static_cast<std::uint32_t>(bits >> 32));
    Put32(args_, static_cast<std::uint32_t>(bits));
}

void OscWriter::String(char tag, const std::string& text) {
    Tag(tag);
    PutString(args_, text);
}

void OscWriter::Char(char c) {
    Tag('c');
    // The unsigned cast keeps a byte above 127 from sign-extending into the three upper bytes.
    Put32(args_, static_cast<unsigned char>(c));
}

void OscWriter::Blob(const std::uint8_t* data, std::size_t size) {
    Tag('b');
    const std::size_t padded = oscwire::Padd4(static_cast<std::uint32_t>(size));
    Check(4 + padded);
    // The size written excludes the padding: 5 bytes of data give size 5 but take 12 bytes with
    // field and padding.
    Put32(args_, static_cast<std::uint32_t>(size));
    args_.insert(args_.end(), data, data + size);
    args_.insert(args_.end(), padded - size, 0);
}

void OscWriter::TimeTag(std::uint64_t tag) {
    Tag('t');
    Put32(args_, static_cast<std::uint32_t>(tag >> 32));
    Put32(args_, static_cast<std::uint32_t>(tag));
}

void OscWriter::Word(char tag, std::uint32_t word) {
    Tag(tag);
    Put32(args_, word);
}

void OscWriter::Tag(char tag) {
    // The tag string grows by one and may need four more bytes of padding.
    Check(4);
    tags_.push_back(tag);
}

}  // namespace channelhost::tools
