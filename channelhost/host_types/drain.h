#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

namespace channelhost {

const ChannelType& DrainChannelType();

// Drain: a value channel that evaluates its child (a value channel) again and again, at most
// `max` times per call, and answers how many of those evaluations took a datagram. With a
// handler (slot 1), each datagram taken that the child answered more than 0 for (one that holds
// something) is handed to it: the handler is evaluated right after the child. Each evaluation
// of the child, and of its handler, handles one datagram whole: work deferred to the datagram's
// end (a Route's `after`) runs then. Without an arrival Value (slot 2) an evaluation took one
// when the child answered more than 0. A reader's
// status does not always say so (Harkport answers a string message with its previous status, 0
// after an empty poll; Portcatch answers an empty datagram with 0), so a Value that the reader
// writes for every datagram, its sender port, may say it instead: the drain sets it to NaN,
// which no port is, before each evaluation, goes on while the evaluation wrote it, and puts the
// last port back when nothing came. The bound keeps a flood from holding the frame for long.
class Drain : public Aco_FloatChannel {
public:
    // About what a reader's receive queue holds (10,082 datagrams of 28 bytes on Linux), so that
    // one frame empties a full queue: about 600,000 datagrams a second at 60 Hz, where 1000 held
    // a graph to 60,000. A full queue takes some 10 ms to drain, within a 60 Hz frame.
    static constexpr std::int32_t defaultMax = 10000;
    static constexpr std::int32_t largestMax = 1000000;
    static constexpr std::int32_t bodySlot = 0;
    static constexpr std::int32_t handlerSlot = 1;
    static constexpr std::int32_t arrivalSlot = 2;

    explicit Drain(std::int32_t max = defaultMax);
    float GetFloat() noexcept override;

    // A Drain from a graph file's field "max"; "arrived" is linked at arrivalSlot.
    static A3d_Channel* Make(HostTypeInput& input);
    // Its max: how many times one evaluation may evaluate its child.
    static double Repeats(const A3d_Channel& drain) { return static_cast<const Drain&>(drain).max_; }

private:
    // Evaluates the child once, and the handler when the child took a datagram that holds
    // something; whether it took a datagram.
    bool TakeOne(A3d_Channel& child, A3d_Channel* handler, Aco_FloatChannel* arrival);

    std::int32_t max_;
};

}  // namespace channelhost
