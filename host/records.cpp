/*
 * Gives the SDK's type and slot records their starting values and builds filled-in ones for the
 * host. Both host helpers start from a default record and set only what differs, and
 * DefineHostSlot then hands its record to the channel.
 */
#include <cstring>

#include <a3d/sdk.h>

#include "frame/bounded_copy.h"
#include "host/type_records.h"

ChannelType::ChannelType() : typeGuid(anyTypeGuid), baseTypeGuid(anyTypeGuid), hostWords{0, 0, 0, 0, 0} {
    std::memset(typeName, 0, sizeof typeName);
}

// Shares Reset, so a new record and a reset one hold the same values.
ChildCreation::ChildCreation() { Reset(); }

void ChildCreation::Reset() {
    childType = ChannelType();
    childIndex = -1;
    hostFlagA = false;
    hostFlagB = false;
    std::memset(description, 0, sizeof description);
    spareGuid = nullGuid;
    spareInteger = 0;
    slotMode = 1;
}

namespace host {

ChannelType MakeHostType(const char* name, const GUID& typeGuid, const GUID& baseTypeGuid) {
    ChannelType t;
    frame::BoundedCopy(t.typeName, name);
    t.typeGuid = typeGuid;
    t.baseTypeGuid = baseTypeGuid;
    t.hostWords[2] = 1;
    return t;
}

void DefineHostSlot(A3d_Channel& channel, std::int32_t slot, bool repeating, const char* typeName,
                    const GUID& typeGuid, const char* description) {
    ChildCreation record;
    frame::BoundedCopy(record.childType.typeName, typeName);
    record.childType.typeGuid = typeGuid;
    // A repeating slot carries -1 in the record; otherwise the record repeats the slot number, so
    // slot 2 gives 2. The channel gets the real number separately either way.
    record.childIndex = repeating ? -1 : slot;
    frame::BoundedCopy(record.description, description);
    channel.SetChildCreateType(record, slot);
}

}  // namespace host
