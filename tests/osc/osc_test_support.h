#pragma once
// What the OSC tests share: byte strings written as hex or built item by item, and small
// stand-in channels that let a test script a decoder's results or see when a tree runs.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/packet_bytes.h"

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
using Packet = testing_support::OscBytes;

// A Value channel whose evaluation calls a function: a decoder stand-in.
class ScriptedValue : public Aco_FloatChannel {
public:
    explicit ScriptedValue(std::function<float()> evaluate) : evaluate_(std::move(evaluate)) {
        SetChannelInterfaceType(host::ValueChannelType());
        SetChannelName("scripted");
    }
    float GetFloat() noexcept override { return currentValue = evaluate_(); }

private:
    std::function<float()> evaluate_;
};

// A channel of any type whose CallChannel calls a function: a processing-tree stand-in.
class CallRecorder : public A3d_Channel {
public:
    explicit CallRecorder(std::function<void()> call) : call_(std::move(call)) { SetChannelName("tree"); }
    void CallChannel() noexcept override { call_(); }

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
