#pragma once
#include <cstdint>

#include "host/guid.h"
#include "host/host_api.h"

// The host's record describing a channel type; one static record per plug-in library.
struct HOST_API ChannelType {
    // Zero-filled name, NUL-terminated.
    char typeName[80];
    // The GUID of this channel type.
    GUID typeGuid;
    // The GUID of the host type whose interface the channel offers.
    GUID baseTypeGuid;
    // Five words for the host's own use; GetType sets the third to 1 and the fifth to 0.
    std::int32_t hostWords[5];

    // An empty name, both GUIDs `anyTypeGuid`, host words 0, 0, 0, 0, 0.
    ChannelType();
};
