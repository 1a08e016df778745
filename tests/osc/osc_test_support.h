#pragma once
// What the OSC tests share: byte strings written as hex or built item by item, and small
// stand-in channels that let a test script a decoder's results or see when a tree runs.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/a3d_channel.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

namespace osc_testing {

using Bytes = std::vector<unsigned char>;

// "2F 78 00 00" (blanks and commas ignored) as bytes.
inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline Bytes Contents(const A3d_BufferChannel& buffer) {
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

inline void SetContents(A3d_BufferChannel& buffer, const Bytes& bytes) {
    buffer.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Builds packets item by item, including malformed ones.
class Packet {
public:
    // An OSC string: the characters, then one to four zero bytes.
    Packet& String(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        do bytes_.push_back(0);
        while (bytes_.size() % 4);
        return *this;
    }
    Packet& Int32(std::int32_t value) { return Big32(static_cast<std::uint32_t>(value)); }
    Packet& Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Big32(bits);
    }
    Packet& Big32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    Packet& Big64(std::uint64_t value) {
        Big32(static_cast<std::uint32_t>(value >> 32));
        return Big32(static_cast<std::uint32_t>(value));
    }
    // Bytes as they are: no terminator, no padding.
    Packet& Raw(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Packet& Raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Packet& Fill(std::size_t count, unsigned char byte) {
        bytes_.insert(bytes_.end(), count, byte);
        return *this;
    }
    // A bundle header with this time tag.
    Packet& BundleHeader(std::uint64_t timeTag = 1) { return Raw(std::string("#bundle", 8)).Big64(timeTag); }
    // A bundle element: its size field, then its contents.
    Packet& Element(const Bytes& contents) {
        Int32(static_cast<std::int32_t>(contents.size()));
        return Raw(contents);
    }

    std::size_t Size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// A Value channel whose evaluation calls a function: a decoder stand-in.
class ScriptedValue : public Aco_FloatChannel {
public:
    explicit ScriptedValue(std::function<float()> evaluate) : evaluate_(std::move(evaluate)) {
        SetChannelInterfaceType(ValueChannelType());
        SetChannelName("scripted");
    }
    float GetFloat() override { return currentValue = evaluate_(); }

private:
    std::function<float()> evaluate_;
};

// A channel of any type whose CallChannel calls a function: a processing-tree stand-in.
class CallRecorder : public A3d_Channel {
public:
    explicit CallRecorder(std::function<void()> call) : call_(std::move(call)) { SetChannelName("tree"); }
    void CallChannel() override { call_(); }

private:
    std::function<void()> call_;
};

// A channel with a type record of the test's choosing.
class TypedChannel : public A3d_Channel {
public:
    TypedChannel(const GUID& typeGuid, const GUID& baseTypeGuid) {
        ChannelType type;
        std::strcpy(type.typeName, "typed");
        type.typeGuid = typeGuid;
        type.baseTypeGuid = baseTypeGuid;
        SetChannelInterfaceType(type);
        SetChannelName("typed");
    }
};

}  // namespace osc_testing
