#pragma once
#include <cstdint>

#include "host/channel_type.h"
#include "host/guid.h"
#include "host/host_api.h"

// The host's record defining one child slot, handed to SetChildCreateType by value; the host
// keeps its own copy.
struct HOST_API ChildCreation {
    // The accepted type: only its typeName and typeGuid are meaningful for a slot.
    ChannelType childType;
    // The slot number of an ordinary slot; -1 for a repeating slot (any number of children).
    std::int32_t childIndex;
    // Two host flags, false in every slot of the plug-ins.
    bool hostFlagA;
    bool hostFlagB;
    // The text that names the slot, NUL-terminated.
    char description[100];
    // Spare host fields: a GUID (all zero) and an integer (0).
    GUID spareGuid;
    std::int32_t spareInteger;
    // 0, 1 or 2; its meaning is the host's.
    std::int32_t slotMode;

    // The initial values a record is reset to before each slot is filled: both GUIDs of the
    // child type `anyTypeGuid`, childIndex -1, flags false, empty description, spare GUID zero,
    // spare integer 0, slotMode 1.
    ChildCreation();
    void Reset();
};
