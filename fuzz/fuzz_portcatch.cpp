// Portcatch on any datagram, in every decode mode (0 to 6, one out of range, one negative),
// through its real socket on loopback.
#include <cstring>

#include "fuzz/fuzz_receivers.h"
#include "udp/portcatch.h"

namespace {

constexpr std::size_t areaSize = 1518;

struct Graph : fuzzing::ListeningGraph<Portcatch> {
    host::TextChannel text;
    host::ValueChannel value;
    host::VectorChannel vector;
    host::MatrixChannel matrix;
    host::BufferChannel buffer;
    Graph() {
        host::LinkChild(*channel, udp::textSlot, &text);
        host::LinkChild(*channel, udp::valueSlot, &value);
        host::LinkChild(*channel, udp::vectorSlot, &vector);
        host::LinkChild(*channel, udp::matrixSlot, &matrix);
        host::LinkChild(*channel, Portcatch::bufferSlot, &buffer);
        Listen();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool installed = (fuzzing::SinkCounter::Install(), true);
    (void)installed;
    static Graph g;

    // The text modes show the bytes up to the first zero, or nothing when that is too long.
    const std::size_t textLength = size ? strnlen(reinterpret_cast<const char*>(data), size) : 0;
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        g.mode.SetFloat(static_cast<float>(mode));
        g.text.SetText("unset");
        g.buffer.SetData("unset", 5);
        float status = 0;
        // Loopback takes any datagram up to the fuzzer's longest input; not seeing it is a finding.
        FUZZ_CHECK(g.Deliver(data, size, status));
        // Every datagram that arrives names its sender, an oversized one too.
        FUZZ_CHECK(g.senderPort.GetFloat() == static_cast<float>(g.peer.Port()));
        if (size > areaSize) {
            FUZZ_CHECK(status == -10040.0f);
            continue;
        }
        const float n = static_cast<float>(size);
        if (mode == 1) FUZZ_CHECK(status == (size == 4 ? 4.0f : 0.0f));
        else if (mode == 2) FUZZ_CHECK(status == (size == 12 ? 12.0f : 0.0f));
        else if (mode == 3) FUZZ_CHECK(status == (size == 64 ? 64.0f : 0.0f));
        else FUZZ_CHECK(status == n);
        if (mode == 0 || mode == 5) {
            const char* shown = g.text.GetText();
            FUZZ_CHECK(shown != nullptr);
            if (textLength < areaSize) {
                FUZZ_CHECK(std::strlen(shown) == textLength && std::memcmp(shown, data, textLength) == 0);
            } else {
                FUZZ_CHECK(shown[0] == '\0');
            }
        }
        if (mode == 6) {
            FUZZ_CHECK(g.buffer.GetSize() == static_cast<std::int32_t>(size));
            FUZZ_CHECK(size == 0 || std::memcmp(g.buffer.GetData(), data, size) == 0);
        }
        if (mode == 1 && size == 4) {
            float expected;
            std::memcpy(&expected, data, 4);
            const float got = g.value.GetFloat();
            FUZZ_CHECK(std::memcmp(&got, &expected, 4) == 0 || (got != got && expected != expected));
        }
    }
    return 0;
}
