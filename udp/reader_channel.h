#pragma once
// What Portcatch and Harkport are alike: a value channel around one receive endpoint, with the
// slots that the endpoint reads and writes and that both decode into, and the fields they decode
// into. Each reader derives from it, adds its own slot 7 and decodes a datagram its own way; its
// endpoint behaves by the reader's ReaderPolicy.
#include <cstdint>

#include <a3d/sdk.h>

#include "receive_endpoint.h"

namespace udp {

class ReaderChannel : public Aco_FloatChannel {
public:
    // The child slots by number that both readers have; slot 7 is each one's own.
    static constexpr std::int32_t localIpSlot = udp::localIpSlot;
    static constexpr std::int32_t localPortSlot = udp::localPortSlot;
    static constexpr std::int32_t decodeModeSlot = 2;
    static constexpr std::int32_t textSlot = 3;
    static constexpr std::int32_t valueSlot = 4;
    static constexpr std::int32_t vectorSlot = 5;
    static constexpr std::int32_t matrixSlot = 6;
    static constexpr std::int32_t senderIpSlot = udp::senderIpSlot;
    static constexpr std::int32_t senderPortSlot = udp::senderPortSlot;

// The two readers' own, which they decode with.
protected:
    explicit ReaderChannel(const ReaderPolicy& policy) : endpoint(policy) {}

    ReceiveEndpoint endpoint;
    std::int32_t instanceNumber = 0;
    // The decode mode of the datagram at hand, read from child 2 for each one.
    std::int16_t decodeMode = 0;
    DatagramFields fields;
};

}  // namespace udp
