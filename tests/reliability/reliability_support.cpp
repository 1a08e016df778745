/*
 * Builds OSC packets as plain byte vectors, with OscBytes doing the padding and byte order.
 * Whether tags, sizes and arguments agree is not checked, so tests can join the pieces into
 * malformed packets. A separate sink counts debug lines while it is installed.
 */
#include "tests/reliability/reliability_support.h"

#include "tests/support/packet_bytes.h"

namespace reliability {

using testing_support::OscBytes;

Bytes OscString(const std::string& text) { return OscBytes().String(text); }
Bytes OscInt(std::int32_t value) { return OscBytes().Int32(value); }
Bytes OscFloat(float value) { return OscBytes().Float(value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    OscBytes out;
    for (const Bytes& p : parts) out.Raw(p);
    return out;
}

Bytes Message(const std::string& address, const std::string& tags, std::initializer_list<Bytes> arguments) {
    OscBytes out;
    out.String(address).String("," + tags);
    for (const Bytes& a : arguments) out.Raw(a);
    return out;
}

Bytes Bundle(const std::vector<Bytes>& elements) {
    OscBytes out;
    out.BundleHeader();
    for (const Bytes& e : elements) out.Element(e);
    return out;
}

Bytes Bundle(std::initializer_list<Bytes> elements) { return Bundle(std::vector<Bytes>(elements)); }

// Each level adds 20 bytes, 16 of header and 4 of element size: 70 levels around a 16-byte message
// make 1416.
Bytes NestedBundle(int depth, const Bytes& core) {
    Bytes packet = core;
    for (int i = 0; i < depth; ++i) packet = Bundle({packet});
    return packet;
}

CountingSink::CountingSink() { host::SetDebugMessageHandler(&CountingSink::Handle, this, &previous_, &previousContext_); }

// Sinks must end in the reverse order of their making, since each puts back the handler it found.
CountingSink::~CountingSink() { host::SetDebugMessageHandler(previous_, previousContext_); }

void CountingSink::Handle(void* context, const host::DebugLine&) { ++static_cast<CountingSink*>(context)->lines_; }

}  // namespace reliability
