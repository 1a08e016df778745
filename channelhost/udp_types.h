#pragma once
#include <string_view>

#include "udp/udp_constants.h"

// What channelhost knows of the three UDP plug-ins beyond their slot tables: which they are and
// which of them sends; where their address is linked and what they use without one is the
// plug-ins' own (udp/udp_constants.h). The failure words and the address checks both read it.
namespace channelhost {

struct UdpType {
    const char* name;
    bool sends;  // Portfling sends to the address; the readers listen on it
};

inline constexpr UdpType udpTypes[] = {{"Portcatch", false}, {"Harkport", false}, {"Portfling", true}};

// The UDP type called `name`, or null.
inline const UdpType* FindUdpType(std::string_view name) {
    for (const UdpType& t : udpTypes)
        if (name == t.name) return &t;
    return nullptr;
}

}  // namespace channelhost
