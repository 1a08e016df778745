#pragma once
// What the host does to channels that a plug-in never does: linking children, reading slot
// definitions, the forced once-per-frame setting and the frame counter behind it, time stamps.
#include <cstdint>

#include <a3d/sdk.h>

namespace host {

// Result of linking a child into a slot.
enum class LinkResult { Linked, NoSuchSlot, TypeNotAccepted, SlotOccupied, NullChild };

// Links `child` at `slot` of `parent`: into the one position of an ordinary slot (which must be
// empty), or after the last child of a repeating slot. A slot accepts a child whose type GUID
// or base type GUID is the slot's type GUID; a slot of `anyTypeGuid` accepts any child.
A3D_API LinkResult LinkChild(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child);
// Removes every child linked at `slot`.
A3D_API void ClearSlot(A3d_Channel& parent, std::int32_t slot);
// The number of slot numbers defined so far (the highest defined slot + 1).
A3D_API std::int32_t GetSlotCount(const A3d_Channel& channel);
// The definition of `slot`, or null when that slot was never defined. Valid until the slot is
// defined again.
A3D_API const ChildCreation* GetSlotDefinition(const A3d_Channel& channel, std::int32_t slot);
A3D_API bool IsRepeatingSlot(const A3d_Channel& channel, std::int32_t slot);
// The number of children linked at `slot`.
A3D_API std::int32_t GetLinkCount(const A3d_Channel& channel, std::int32_t slot);

// Turns the forced once-per-frame setting of `channel` on or off.
A3D_API void SetOncePerFrame(A3d_Channel& channel, bool on);
// The metadata entries of `channel` ("KEY=VALUE"), and the one at `index` (null past the end).
A3D_API std::int32_t MetaDataCount(const A3d_Channel& channel);
A3D_API const char* MetaDataAt(const A3d_Channel& channel, std::int32_t index);

// The host's frame counter, which CheckRenderCount compares against. The host advances it once
// per frame.
A3D_API void AdvanceRenderCount();
A3D_API std::uint64_t CurrentRenderCount();

// A fresh time stamp, different from every one handed out before in this process (never 0).
A3D_API std::uint32_t NextTimeStamp();

}  // namespace host
