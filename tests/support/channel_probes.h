#pragma once
// A test's view of a value channel's stored value (the one its Aco_FloatChannel base holds),
// which the host's base keeps for derived classes. A probe adds no state and overrides nothing;
// it is constructed, linked and evaluated as the channel is. What a UDP channel holds of the
// network (its sockets, where it bound and sent) a test reads from the seamed socket layer
// (socket_seam.h), so the shipped channels carry no accessor for tests.
namespace testing_support {

template <typename Channel>
struct Probe : Channel {
    float StoredValue() const { return this->currentValue; }
};

}  // namespace testing_support
