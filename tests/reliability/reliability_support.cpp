#include "tests/reliability/reliability_support.h"

#include <cstring>

namespace reliability {

Bytes OscString(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4 != 0) out.push_back(0);
    return out;
}

Bytes OscInt(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    return Bytes{static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                 static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

Bytes OscFloat(float value) {
    std::int32_t bits;
    std::memcpy(&bits, &value, 4);
    return OscInt(bits);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Message(const std::string& address, const std::string& tags, std::initializer_list<Bytes> arguments) {
    Bytes out = Concat({OscString(address), OscString("," + tags)});
    for (const Bytes& a : arguments) out.insert(out.end(), a.begin(), a.end());
    return out;
}

Bytes Bundle(const std::vector<Bytes>& elements) {
    Bytes out = Concat({OscString("#bundle"), Bytes{0, 0, 0, 0, 0, 0, 0, 1}});
    for (const Bytes& e : elements) {
        Bytes size = OscInt(static_cast<std::int32_t>(e.size()));
        out.insert(out.end(), size.begin(), size.end());
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

Bytes Bundle(std::initializer_list<Bytes> elements) { return Bundle(std::vector<Bytes>(elements)); }

Bytes NestedBundle(int depth, const Bytes& core) {
    Bytes packet = core;
    for (int i = 0; i < depth; ++i) packet = Bundle({packet});
    return packet;
}

Bytes RawFloats(std::initializer_list<float> values) {
    Bytes out;
    for (float v : values) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

CountingSink::CountingSink() { SetDebugMessageHandler(&CountingSink::Handle, this, &previous_, &previousContext_); }

CountingSink::~CountingSink() { SetDebugMessageHandler(previous_, previousContext_); }

void CountingSink::Handle(void* context, const DebugLine&) { ++static_cast<CountingSink*>(context)->lines_; }

}  // namespace reliability
