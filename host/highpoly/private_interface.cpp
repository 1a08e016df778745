// The private interface's operations, and its one entry.
#include "host/private_interface.h"

#include "host/highpoly/channel_state.h"
#include "host/highpoly/render_count.h"

namespace highpoly {
namespace {
using host::LinkResult;

// Gives the host's program a table of functions that link channels into slots, read slots and
// metadata, and drive the frame counter CheckRenderCount compares against. Code that touches links
// goes through Settled first, directly or by DefinedSlot, so children already destroyed are
// dropped before links are counted or followed. LinkChild and ClearSlot only mark the child list
// stale, and the next look-up lays it out again. The counter and the handed-out flag are shared by
// the whole library.
std::uint64_t renderCount = 0;

// Null also for a gap: defining slot 2 of an empty channel creates slots 0 and 1 undefined. The
// pointer leads into the channel's slot vector, so it holds only until the slots are resized or
// replaced.
const A3d_HostState::Slot* DefinedSlot(const A3d_Channel& channel, std::int32_t slot) {
    if (!A3d_HostSide::HasState(channel)) return nullptr;
    const A3d_HostState& s = A3d_HostSide::Settled(channel);
    if (slot < 0 || static_cast<std::size_t>(slot) >= s.slots.size()) return nullptr;
    const A3d_HostState::Slot& found = s.slots[static_cast<std::size_t>(slot)];
    return found.defined ? &found : nullptr;
}

LinkResult LinkChild(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child) {
    if (!child) return LinkResult::NullChild;
    if (!A3d_HostSide::HasState(parent) || !A3d_HostSide::HasState(*child)) return LinkResult::OutOfMemory;
    // This settles the parent too, so an ordinary slot whose child was destroyed counts as free in
    // the occupancy test below.
    const A3d_HostState::Slot* s = DefinedSlot(parent, slot);
    if (!s) return LinkResult::NoSuchSlot;
    const GUID& accepted = s->definition.childType.typeGuid;
    const ChannelType& type = A3d_HostSide::State(*child).type;
    // A child fits by its own type or by the one base type its record names; no longer chain of
    // bases is followed.
    if (accepted != anyTypeGuid && type.typeGuid != accepted && type.baseTypeGuid != accepted)
        return LinkResult::TypeNotAccepted;
    if (s->definition.childIndex != -1 && !s->links.empty()) return LinkResult::SlotOccupied;
    if (!A3d_HostSide::AddLink(parent, static_cast<std::size_t>(slot), child)) return LinkResult::OutOfMemory;
    return LinkResult::Linked;
}

void ClearSlot(A3d_Channel& parent, std::int32_t slot) {
    if (!A3d_HostSide::HasState(parent)) return;
    // Settling must come before the loop below, which follows each link: a departed child's link
    // would point to a destroyed channel.
    A3d_HostState& s = A3d_HostSide::Settled(parent);
    if (slot < 0 || static_cast<std::size_t>(slot) >= s.slots.size()) return;
    A3d_HostState::Slot& target = s.slots[static_cast<std::size_t>(slot)];
    const std::size_t before = A3d_HostSide::PositionsOf(target);
    // Called once per link, so a child linked twice in this slot has its count for this parent
    // lowered by two.
    for (A3d_Channel* child : target.links) A3d_HostSide::Unregister(*child, parent);
    target.links.clear();
    // With 5 positions, clearing a repeating slot of 3 links leaves 5 - 3 + 0 = 2; an ordinary
    // defined slot keeps its one position, now null.
    s.positions = s.positions - before + A3d_HostSide::PositionsOf(target);
    A3d_HostSide::Changed(parent);
}

// Counts undefined gaps as well. No settling is needed, since a departed child takes away links,
// not slots.
std::int32_t GetSlotCount(const A3d_Channel& channel) {
    if (!A3d_HostSide::HasState(channel)) return 0;
    return static_cast<std::int32_t>(A3d_HostSide::State(channel).slots.size());
}

const ChildCreation* GetSlotDefinition(const A3d_Channel& channel, std::int32_t slot) {
    const A3d_HostState::Slot* s = DefinedSlot(channel, slot);
    return s ? &s->definition : nullptr;
}

std::int32_t GetLinkCount(const A3d_Channel& channel, std::int32_t slot) {
    if (!A3d_HostSide::HasState(channel)) return 0;
    const A3d_HostState& s = A3d_HostSide::Settled(channel);
    if (slot < 0 || static_cast<std::size_t>(slot) >= s.slots.size()) return 0;
    return static_cast<std::int32_t>(s.slots[static_cast<std::size_t>(slot)].links.size());
}

// While on, CheckRenderCount returns true once per counter value and false until
// AdvanceRenderCount is called.
void SetOncePerFrame(A3d_Channel& channel, bool on) {
    if (A3d_HostSide::HasState(channel)) A3d_HostSide::State(channel).oncePerFrame = on;
}

std::int32_t MetaDataCount(const A3d_Channel& channel) {
    if (!A3d_HostSide::HasState(channel)) return 0;
    return static_cast<std::int32_t>(A3d_HostSide::State(channel).metaData.size());
}

// The entry reads "key=value". The pointer may dangle once another entry is added, because the
// vector can move its strings.
const char* MetaDataAt(const A3d_Channel& channel, std::int32_t index) {
    if (!A3d_HostSide::HasState(channel)) return nullptr;
    const A3d_HostState& s = A3d_HostSide::State(channel);
    if (index < 0 || static_cast<std::size_t>(index) >= s.metaData.size()) return nullptr;
    return s.metaData[static_cast<std::size_t>(index)].c_str();
}

bool IsValueChannel(const A3d_Channel& channel) {
    return A3d_HostSide::HasState(channel) && A3d_HostSide::State(channel).valueChannel;
}

// Entries are matched by position, so their order must be that of the struct. GetSlotCount and
// MetaDataCount have the same signature: swapped, they would still compile.
const host::PrivateInterface privateInterface{
    sizeof(host::PrivateInterface),
    LinkChild,
    ClearSlot,
    GetSlotCount,
    GetSlotDefinition,
    GetLinkCount,
    SetOncePerFrame,
    MetaDataCount,
    MetaDataAt,
    AdvanceRenderCount,
    CurrentRenderCount,
    SetDebugMessageHandler,
    IsValueChannel,
};

// The table is handed out once, to the host's program as it starts (host/channel_ops.cpp): a
// plug-in that reaches the entry anyway (dlvsym, say) gets null.
bool handedOut = false;

// Nothing resets the flag, so the first caller has to keep the pointer.
const host::PrivateInterface* HandOut() {
    if (handedOut) return nullptr;
    handedOut = true;
    return &privateInterface;
}

}  // namespace

void AdvanceRenderCount() { ++renderCount; }
std::uint64_t CurrentRenderCount() { return renderCount; }

}  // namespace highpoly

// The entry. On Linux its name carries the hidden version HIGHPOLY_PRIVATE (the version script
// declares it), which an ordinary reference, such as a plug-in's, never binds to.
#if defined(_WIN32)
extern "C" __declspec(dllexport) const host::PrivateInterface* A3dHostPrivateInterface() {
    return highpoly::HandOut();
}
#else
extern "C" __attribute__((visibility("default"))) const host::PrivateInterface* highpoly_private_interface() {
    return highpoly::HandOut();
}
// The single @ makes the version a non-default one; with @@ unversioned references would bind to
// it.
__asm__(".symver highpoly_private_interface, A3dHostPrivateInterface@HIGHPOLY_PRIVATE");
#endif
