#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Lays out OSC packets for the tools: messages of every OSC 1.0 and 1.1 type and bundles nested
// as deep as asked, each item 4-byte aligned and big-endian. The tools' own writer, so that
// `send` starts without loading a C++ library.
namespace channelhost::tools {

class OscWriter {
public:
    // Thrown when the packet would pass `limit` bytes.
    struct TooLarge : std::length_error {
        TooLarge() : std::length_error("the packet is too large") {}
    };

    explicit OscWriter(std::size_t limit) : limit_(limit) {}

    // A bundle with this time tag; what follows up to EndBundle are its elements.
    void BeginBundle(std::uint64_t timeTag);
    void EndBundle();
    // A message; its arguments follow, each noting its type tag, up to EndMessage. A text stops
    // at a zero byte, as an OSC string must.
    void BeginMessage(const std::string& address);
    void EndMessage();

    void Int32(std::int32_t v);                            // i
    void Int64(std::int64_t v);                            // h
    void Float(float v);                                   // f
    void Double(double v);                                 // d
    void String(char tag, const std::string& text);        // s or S
    void Char(char c);                                     // c: in the last byte of a word
    void Blob(const std::uint8_t* data, std::size_t size);  // b
    void TimeTag(std::uint64_t tag);                       // t
    void Word(char tag, std::uint32_t word);               // r, m: four bytes, the first most significant
    void Tag(char tag);                                    // T F N I [ ]: no bytes of their own

    // The packet; whole once every Begin has had its End.
    const std::vector<std::uint8_t>& Bytes() const { return out_; }

private:
    void Check(std::size_t more) const;
    void Put32(std::vector<std::uint8_t>& to, std::uint32_t v);
    void PutString(std::vector<std::uint8_t>& to, const std::string& text);
    // Reserves an element's size field when a packet begins inside a bundle.
    void StartElement();
    void EndElement();

    std::size_t limit_;
    std::vector<std::uint8_t> out_;
    std::vector<std::size_t> sizeFields_;  // of each open bundle element, innermost last
    std::vector<bool> inBundle_;           // per open packet: whether it is a bundle's element
    int openBundles_ = 0;
    // The message being written: its tags and its arguments, placed after its address at the end.
    std::string tags_;
    std::vector<std::uint8_t> args_;
};

}  // namespace channelhost::tools
