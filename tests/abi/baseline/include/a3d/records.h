#pragma once
// The two records a plug-in fills for the host: its channel type and the definition of each
// child slot. Plain data, laid out the same by every compiler (sizes below), so that a record
// filled by a plug-in means the same to any host.
#include <stdint.h>
#include <string.h>

#include "a3d/api.h"
#include "a3d/guid.h"

// A channel type. One static record per plug-in library, constructed when the library is
// loaded and filled by its GetType. 132 bytes.
struct A3D_HIGHPOLY_API ChannelType {
    // Offset 0: the type name, NUL-terminated and zero-filled to the end.
    char typeName[80];
    // Offset 80: the GUID of this channel type.
    GUID typeGuid;
    // Offset 96: the GUID of the host type whose interface the channel offers (valueTypeGuid
    // for a value channel, else the type's own GUID).
    GUID baseTypeGuid;
    // Offset 112: five words for the host's own use; a plug-in sets the third to 1 and the
    // fifth to 0 and leaves the others as this constructor made them. What they mean is the
    // host's: ours reads none of them.
    int32_t hostWords[5];

    // The host's: an empty name, both GUIDs anyTypeGuid, every host word 0.
    ChannelType() noexcept;
};

// The definition of one child slot, handed to A3d_Channel::SetChildCreateType by value; the
// host keeps its own copy. 264 bytes. The host provides no operation of its own for it: the
// constructor and Reset below are in line and compile into the plug-in.
struct ChildCreation {
    // Offset 0: the accepted type; only its typeName and typeGuid mean anything for a slot.
    ChannelType childType;
    // Offset 132: the slot number of an ordinary slot; -1 for a repeating slot, one that takes
    // any number of children.
    int32_t childIndex;
    // Offsets 136 and 137: two host flags, false in every slot of our plug-ins; their meaning is
    // the host's (ours keeps them only).
    bool hostFlagA;
    bool hostFlagB;
    // Offset 138: the text that names the slot, NUL-terminated.
    char description[100];
    // Offset 240: a spare GUID (all zero) and, at 256, a spare integer (0).
    GUID spareGuid;
    int32_t spareInteger;
    // Offset 260: 0, 1 or 2; what it means is the host's business (ours shows it in listings and
    // reads nothing from it).
    int32_t slotMode;

    // The initial values, as Reset sets them.
    ChildCreation() noexcept { Reset(); }
    // Back to the initial values a record is reset to before each slot is filled: the child
    // type as ChannelType's constructor makes it with both GUIDs anyTypeGuid, childIndex -1,
    // flags false, empty description, spare GUID zero, spare integer 0, slotMode 1.
    void Reset() noexcept {
        childType = ChannelType();
        childType.typeGuid = anyTypeGuid;
        childType.baseTypeGuid = anyTypeGuid;
        childIndex = -1;
        hostFlagA = false;
        hostFlagB = false;
        memset(description, 0, sizeof description);
        spareGuid = nullGuid;
        spareInteger = 0;
        slotMode = 1;
    }
};

static_assert(sizeof(ChannelType) == 132, "ChannelType is 132 bytes for every host");
static_assert(sizeof(ChildCreation) == 264, "ChildCreation is 264 bytes for every host");
