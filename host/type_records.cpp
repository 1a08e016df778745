/*
 * Builds the type and child-slot records for the host's own channels from plain arguments, each
 * starting from a default-constructed record with its texts copied bounded.
 */
#include "host/type_records.h"

#include <a3d/sdk.h>

#include "frame/bounded_copy.h"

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
    // A repeating slot 2 gets childIndex -1, a single one 2; both are registered under slot 2.
    record.childIndex = repeating ? -1 : slot;
    frame::BoundedCopy(record.description, description);
    channel.SetChildCreateType(record, slot);
}

}  // namespace host
