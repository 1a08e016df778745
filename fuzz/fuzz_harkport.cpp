// Harkport on any datagram, in both its decode modes and one out of range, through its real
// socket on loopback.
#include <cstring>

#include "fuzz/fuzz_receivers.h"
#include "udp/harkport.h"

namespace {

constexpr std::size_t areaSize = 1518;

struct Graph : fuzzing::ListeningGraph<Harkport> {
    host::TextChannel text;
    host::ValueChannel value;
    host::VectorChannel vector;
    host::MatrixChannel matrix;
    host::TextChannel address;
    Graph() {
        host::LinkChild(*channel, udp::textSlot, &text);
        host::LinkChild(*channel, udp::valueSlot, &value);
        host::LinkChild(*channel, udp::vectorSlot, &vector);
        host::LinkChild(*channel, udp::matrixSlot, &matrix);
        host::LinkChild(*channel, Harkport::addressSlot, &address);
        Listen();
    }
};

char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool installed = (fuzzing::SinkCounter::Install(), true);
    (void)installed;
    static Graph g;

    for (int mode : {0, 1, 2}) {
        g.mode.SetFloat(static_cast<float>(mode));
        const float before = g.channel->GetFloat();  // nothing waiting: 0, the status to keep
        float status = 0;
        // Loopback takes any datagram up to the fuzzer's longest input; not seeing it is a finding.
        FUZZ_CHECK(g.Deliver(data, size, status));
        // Every datagram that arrives names its sender, an oversized one too.
        FUZZ_CHECK(g.senderPort.GetFloat() == static_cast<float>(g.peer.Port()));
        if (size > areaSize) {
            FUZZ_CHECK(status == -10040.0f);
            continue;
        }
        FUZZ_CHECK(fuzzing::TextLength(g.text.GetText()) < areaSize);
        if (mode == 0) {
            // One value, a vector, a refusal, or a string that keeps the status.
            FUZZ_CHECK(status == 2.0f || status == 3.0f || status == -1.0f || status == before);
            FUZZ_CHECK(fuzzing::TextLength(g.address.GetText()) < 128);
        } else if (mode == 1) {
            FUZZ_CHECK(status == static_cast<float>(size));
            // The hex text of every byte.
            const char* hex = g.address.GetText();
            FUZZ_CHECK(hex != nullptr && std::strlen(hex) == 2 * size);
            for (std::size_t i = 0; i < size; ++i)
                FUZZ_CHECK(hex[2 * i] == HexDigit(data[i] >> 4) && hex[2 * i + 1] == HexDigit(data[i]));
        } else {
            FUZZ_CHECK(status == before);
        }
    }
    return 0;
}
