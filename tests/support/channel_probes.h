#pragma once
// Test-only views of the UDP channels: each probe derives from its channel and reads what the
// channel keeps protected, so that the shipped classes carry no accessor for tests. A probe adds
// no state and overrides nothing; it is constructed, linked and evaluated as the channel is.
#include <cstdint>

#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

namespace testing_support {

// Any channel with its stored value (the one its Aco_FloatChannel base holds) in view.
template <typename Channel>
struct Probe : Channel {
    float StoredValue() const { return this->currentValue; }
};

// A reader with its receive endpoint in view (its address, its state, what it holds).
template <typename Reader>
struct ReaderProbe : Reader {
    float StoredValue() const { return this->currentValue; }
    const udp::ReceiveEndpoint& Endpoint() const { return this->endpoint; }
};

template <>
struct Probe<Harkport> : ReaderProbe<Harkport> {};
template <>
struct Probe<Portcatch> : ReaderProbe<Portcatch> {};

// Portfling with where its next datagram goes and what it holds.
template <>
struct Probe<Portfling> : Portfling {
    float StoredValue() const { return currentValue; }
    const char* RemoteIpText() const { return remoteIpText; }
    std::uint16_t RemotePort() const { return remotePort; }
    bool HoldsSocket() const { return socketHandle.Held(); }
    SOCKET Socket() const { return socketHandle.Get(); }
    bool HoldsStartup() const { return startup.Held(); }
};

}  // namespace testing_support
