#pragma once
// The records of the types the host makes itself (its data channels, and the host types of an
// embedding program such as channelhost's Trace), filled the way a plug-in's GetType fills its
// own: name, GUIDs, the third host word 1.
#include <cstdint>

#include <a3d/sdk.h>

namespace host {

ChannelType MakeHostType(const char* name, const GUID& typeGuid, const GUID& baseTypeGuid);

// Defines slot `slot` of `channel`: one child of type `typeName`/`typeGuid`, or any number when
// `repeating`, described by `description`. Texts too long for the record leave it empty.
void DefineHostSlot(A3d_Channel& channel, std::int32_t slot, bool repeating, const char* typeName,
                            const GUID& typeGuid, const char* description);

}  // namespace host
