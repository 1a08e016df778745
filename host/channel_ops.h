#pragma once
// What the host does to channels that a plug-in never does: linking children, reading slot
// definitions, the forced once-per-frame setting and the frame counter behind it, time stamps.
// The host's own programs link these; a plug-in cannot (host/private_interface.h).
#include <cstdint>

#include <a3d/sdk.h>

#include "host/private_interface.h"

namespace host {

// Links `child` at `slot` of `parent`: into the one position of an ordinary slot (which must be
// empty), or after the last child of a repeating slot. A slot accepts a child whose type GUID
// or base type GUID is the slot's type GUID; a slot of `anyTypeGuid` accepts any child.
LinkResult LinkChild(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child);
// Removes every child linked at `slot`.
void ClearSlot(A3d_Channel& parent, std::int32_t slot);
// The number of slot numbers defined so far (the highest defined slot + 1).
std::int32_t GetSlotCount(const A3d_Channel& channel);
// The definition of `slot`, or null when that slot was never defined. Valid until the slot is
// defined again.
const ChildCreation* GetSlotDefinition(const A3d_Channel& channel, std::int32_t slot);
bool IsRepeatingSlot(const A3d_Channel& channel, std::int32_t slot);
// The number of children linked at `slot`.
std::int32_t GetLinkCount(const A3d_Channel& channel, std::int32_t slot);

// Turns the forced once-per-frame setting of `channel` on or off.
void SetOncePerFrame(A3d_Channel& channel, bool on);
// Whether `channel` was made as a value channel (by Aco_FloatChannel's constructor), whatever
// its type record claims.
bool IsValueChannel(const A3d_Channel& channel);
// The metadata entries of `channel` ("KEY=VALUE"), and the one at `index` (null past the end).
std::int32_t MetaDataCount(const A3d_Channel& channel);
const char* MetaDataAt(const A3d_Channel& channel, std::int32_t index);

// The host's frame counter, which CheckRenderCount compares against. The host advances it once
// per frame.
void AdvanceRenderCount();
std::uint64_t CurrentRenderCount();

// A fresh time stamp, different from every one handed out before in this process (never 0).
std::uint32_t NextTimeStamp();

// HighPoly's private interface (host/private_interface.h), checked once to match this build.
const PrivateInterface& Private();

}  // namespace host
