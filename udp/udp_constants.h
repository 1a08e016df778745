#pragma once
// What the three UDP channels have alike, and what channelhost reads of them too: where their
// address is linked, what they use without one, and the sizes of what they take. Numbers only,
// so that a program that never links a channel can include it.
#include <cstdint>

namespace udp {

// Children 0 and 1 of all three: a Text with the IP (the local one of a reader, the remote one
// of Portfling) and a Value with the port.
inline constexpr std::int32_t ipSlot = 0;
inline constexpr std::int32_t portSlot = 1;

// The port all three use while their port child is missing, and where Portfling sends while
// its IP child is.
inline constexpr std::uint16_t defaultPort = 5000;
inline constexpr const char* defaultRemoteIp = "127.0.0.1";

// The largest datagram the readers take (an Ethernet frame's worth).
inline constexpr int receiveAreaSize = 1518;

// The receive queue a reader asks for at set-up. One datagram is taken per evaluation, so a
// burst faster than the evaluation waits in this queue; the platform's default (208 KiB on
// Linux) holds some 256 small datagrams, 4 MiB a burst of 10 000 (docs/reliability.md).
inline constexpr int receiveQueueBytes = 4 * 1024 * 1024;

}  // namespace udp
