#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Datagram bytes laid out by hand, independently of the channels and of any OSC library, so
// that tests can also build what no library would.
namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// OSC packets built item by item, malformed ones included.
class OscBytes {
public:
    // An OSC string: the characters, then one to four zero bytes.
    OscBytes& String(const std::string& text) {
        Append(text.data(), text.size());
        do bytes_.push_back(0);
        while (bytes_.size() % 4);
        return *this;
    }
    OscBytes& Int32(std::int32_t value) { return Big32(static_cast<std::uint32_t>(value)); }
    OscBytes& Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Big32(bits);
    }
    OscBytes& Big32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    OscBytes& Big64(std::uint64_t value) {
        Big32(static_cast<std::uint32_t>(value >> 32));
        return Big32(static_cast<std::uint32_t>(value));
    }
    // Bytes as they are: no terminator, no padding.
    OscBytes& Raw(const std::string& text) {
        Append(text.data(), text.size());
        return *this;
    }
    OscBytes& Raw(const Bytes& bytes) {
        Append(bytes.data(), bytes.size());
        return *this;
    }
    OscBytes& Fill(std::size_t count, std::uint8_t byte) {
        bytes_.insert(bytes_.end(), count, byte);
        return *this;
    }
    // A bundle header with this time tag (1: immediately).
    OscBytes& BundleHeader(std::uint64_t timeTag = 1) { return String("#bundle").Big64(timeTag); }
    // A bundle element: its size field, then its contents.
    OscBytes& Element(const Bytes& contents) {
        Int32(static_cast<std::int32_t>(contents.size()));
        return Raw(contents);
    }

    std::size_t Size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }

private:
    // Grows the bytes and copies into them: GCC 12's optimizer takes a range insert into a
    // vector that starts empty for a copy into nothing.
    void Append(const void* data, std::size_t size) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + size);
        if (size > 0) std::memcpy(bytes_.data() + at, data, size);
    }

    Bytes bytes_;
};

// Floats in this machine's own byte order, one after another, as the raw UDP modes carry them.
inline Bytes NativeFloats(std::initializer_list<float> values) {
    Bytes bytes;
    for (float v : values) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

}  // namespace testing_support
