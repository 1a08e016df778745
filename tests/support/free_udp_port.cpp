#include "tests/support/platform.h"
#include "tests/support/udp_peer.h"

namespace testing_support {

namespace {
// Below 32768, where Linux starts picking ports for port 0 (Windows starts at 49152).
constexpr unsigned lowestPort = 20000;
constexpr unsigned portCount = 12768;
// Each test process starts in a window of its own; processes started one after another get
// neighbouring windows, which a test's few ports do not run out of.
constexpr unsigned windowSize = 16;
}  // namespace

std::uint16_t FreeUdpPort() {
    static unsigned next = (ProcessNumber() % (portCount / windowSize)) * windowSize;
    for (unsigned tried = 0; tried < portCount; ++tried) {
        const auto port = static_cast<std::uint16_t>(lowestPort + next % portCount);
        next = (next + 1) % portCount;
        UdpPeer probe(port);
        if (probe.Ok()) return port;
    }
    // Every port of the range is in use: the system's choice is the best left.
    UdpPeer probe;
    return probe.Port();
}

}  // namespace testing_support
