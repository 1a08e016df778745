#pragma once
#include <cstdint>
#include <string_view>

// What channelhost knows of the three UDP plug-ins beyond their slot tables: where their
// address is linked and what they use without one. The failure words and the address checks
// both read it.
namespace channelhost {

struct UdpType {
    const char* name;
    bool sends;  // Portfling sends to the address; the readers listen on it
};

inline constexpr UdpType udpTypes[] = {{"Portcatch", false}, {"Harkport", false}, {"Portfling", true}};

// The same two slots in all three: a Text with the IP, a Value with the port.
inline constexpr std::int32_t udpIpSlot = 0;
inline constexpr std::int32_t udpPortSlot = 1;
// What a channel uses when its port slot is empty, and Portfling when its IP slot is.
inline constexpr const char* udpDefaultPort = "5000";
inline constexpr const char* udpDefaultRemoteIp = "127.0.0.1";

// The UDP type called `name`, or null.
inline const UdpType* FindUdpType(std::string_view name) {
    for (const UdpType& t : udpTypes)
        if (name == t.name) return &t;
    return nullptr;
}

}  // namespace channelhost
