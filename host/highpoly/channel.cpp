// HighPoly's channel class: A3d_Channel (and DllInterface above it).
#include <algorithm>
#include <new>

#include <a3d/sdk.h>

#include "host/highpoly/channel_state.h"
#include "host/highpoly/render_count.h"
#include "host/persistence.h"

namespace {
// The longest name a saved channel may carry back; a longer one marks a foreign file.
constexpr std::size_t maxSavedNameLength = 4096;
}  // namespace

// ---- The child list ----

bool A3d_HostSide::MakeRoom(A3d_HostState& s, std::size_t positions, std::size_t slotCount) noexcept {
    try {
        if (s.children.capacity() < positions) s.children.reserve(std::max(positions, s.children.capacity() * 3 / 2));
        if (s.spans.capacity() < slotCount) s.spans.reserve(std::max(slotCount, s.spans.capacity() * 3 / 2));
    } catch (...) {
        return false;
    }
    return true;
}

void A3d_HostSide::Publish(A3d_Channel& channel) noexcept {
    Lookup& lookup = LookupOf(channel);
    lookup = Lookup{nullptr, 0, nullptr, 0, 0};
    if (!channel.host_) return;
    A3d_HostState& s = Settled(channel);
    // Every change made room already; a copy's lists may still need it.
    if (!MakeRoom(s, s.positions, s.slots.size())) return;  // out of memory: no children shown
    s.children.clear();
    s.spans.resize(s.slots.size());
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        const A3d_HostState::Slot& slot = s.slots[i];
        A3d_HostState::Span& span = s.spans[i];
        span.first = static_cast<std::int32_t>(s.children.size());
        span.count = 0;
        if (!slot.defined) continue;
        if (slot.definition.childIndex == -1) {
            s.children.insert(s.children.end(), slot.links.begin(), slot.links.end());
            span.count = static_cast<std::int32_t>(slot.links.size());
        } else {
            s.children.push_back(slot.links.empty() ? nullptr : slot.links.front());
            span.count = slot.links.empty() ? 0 : 1;
        }
    }
    lookup.children = s.children.data();
    lookup.childCount = static_cast<std::intptr_t>(s.children.size());
    lookup.spans = s.spans.data();
    lookup.slotCount = static_cast<std::intptr_t>(s.spans.size());
}

// The look-up went stale when a child departed (UnlinkAll), so settling never leaves it showing
// a link that is gone.
A3d_HostState& A3d_HostSide::Settled(const A3d_Channel& channel) noexcept {
    A3d_HostState& s = *channel.host_;
    if (s.departed.empty()) return s;
    // Sorted, the departed are found by halving: one pass over the links for any number of them.
    std::sort(s.departed.begin(), s.departed.end());
    const auto gone = [&s](const A3d_Channel* link) {
        return std::binary_search(s.departed.begin(), s.departed.end(), link);
    };
    for (A3d_HostState::Slot& slot : s.slots) {
        const std::size_t before = PositionsOf(slot);
        slot.links.erase(std::remove_if(slot.links.begin(), slot.links.end(), gone), slot.links.end());
        s.positions = s.positions - before + PositionsOf(slot);
    }
    s.departed.clear();
    return s;
}

bool A3d_HostSide::AddLink(A3d_Channel& parent, std::size_t slot, A3d_Channel* child) noexcept {
    A3d_HostState& s = Settled(parent);
    A3d_HostState::Slot& target = s.slots[slot];
    const std::size_t before = PositionsOf(target);
    const std::size_t after = target.definition.childIndex == -1 ? before + 1 : before;
    if (!MakeRoom(s, s.positions - before + after, s.slots.size())) return false;
    try {
        target.links.push_back(child);
    } catch (...) {
        return false;
    }
    try {
        ++State(*child).parents[&parent];
    } catch (...) {
        target.links.pop_back();
        return false;
    }
    s.positions = s.positions - before + after;
    Changed(parent);
    return true;
}

void A3d_HostSide::Unregister(A3d_Channel& child, A3d_Channel& parent) noexcept {
    if (!child.host_) return;
    std::map<A3d_Channel*, std::size_t>& parents = State(child).parents;
    auto it = parents.find(&parent);
    if (it != parents.end() && --it->second == 0) parents.erase(it);
}

// Takes `parent` out of each of its children's parent lists and forgets its links.
void A3d_HostSide::DetachChildren(A3d_Channel& parent) noexcept {
    A3d_HostState& s = Settled(parent);
    for (A3d_HostState::Slot& slot : s.slots) {
        for (A3d_Channel* child : slot.links) Unregister(*child, parent);
        slot.links.clear();
    }
    s.positions = 0;
    for (const A3d_HostState::Slot& slot : s.slots) s.positions += PositionsOf(slot);
    Changed(parent);
}

void A3d_HostSide::UnlinkChildren(A3d_Channel& channel) noexcept {
    if (!channel.host_) return;
    DetachChildren(channel);
}

// A copy has the same slots and the same children linked, and is registered with each child so
// that either can go first without leaving the other a dangling reference. Out of memory, the
// copy keeps its slots and has no children.
void A3d_HostSide::LinkLikeOther(A3d_Channel& channel) noexcept {
    A3d_HostState& s = State(channel);
    std::size_t slotsDone = 0, linksDone = 0;
    try {
        for (; slotsDone < s.slots.size(); ++slotsDone, linksDone = 0)
            for (std::vector<A3d_Channel*>& links = s.slots[slotsDone].links; linksDone < links.size(); ++linksDone)
                ++State(*links[linksDone]).parents[&channel];
    } catch (...) {
        // Unregister what was registered, then forget every link.
        for (std::size_t i = 0; i <= slotsDone && i < s.slots.size(); ++i) {
            std::vector<A3d_Channel*>& links = s.slots[i].links;
            const std::size_t registered = i < slotsDone ? links.size() : linksDone;
            for (std::size_t j = 0; j < registered; ++j) Unregister(*links[j], channel);
        }
        for (A3d_HostState::Slot& slot : s.slots) slot.links.clear();
        s.positions = 0;
        for (const A3d_HostState::Slot& slot : s.slots) s.positions += PositionsOf(slot);
    }
    Publish(channel);
}

void A3d_HostSide::UnlinkAll(A3d_Channel& channel) noexcept {
    if (!channel.host_) return;
    UnlinkChildren(channel);
    std::map<A3d_Channel*, std::size_t> parents;
    parents.swap(State(channel).parents);
    for (const auto& entry : parents) {
        A3d_Channel& parent = *entry.first;
        A3d_HostState& p = State(parent);
        try {
            p.departed.push_back(&channel);
        } catch (...) {
            // Out of memory: taken out of the parent's slots at once instead.
            for (A3d_HostState::Slot& slot : p.slots) {
                const std::size_t before = PositionsOf(slot);
                slot.links.erase(std::remove(slot.links.begin(), slot.links.end(), &channel), slot.links.end());
                p.positions = p.positions - before + PositionsOf(slot);
            }
        }
        Changed(parent);
    }
}

// ---- DllInterface and A3d_Channel ----

DllInterface::~DllInterface() = default;

// Out of memory, a channel is made without state of the host's: it has no name, slots or
// children, and every operation on it does nothing.
A3d_Channel::A3d_Channel() noexcept : host_(new (std::nothrow) A3d_HostState()), hostReserved_{} {
    A3d_HostSide::Publish(*this);
}

A3d_Channel::A3d_Channel(const A3d_Channel& other) noexcept
    : DllInterface(other),
      debugSink(other.debugSink),
      infoSink(other.infoSink),
      warningSink(other.warningSink),
      host_(nullptr),
      hostReserved_{} {
    if (other.host_) {
        try {
            host_ = new A3d_HostState(A3d_HostSide::Settled(other));
        } catch (...) {
            host_ = nullptr;
        }
    }
    if (!host_) {
        A3d_HostSide::Publish(*this);
        return;
    }
    // The copy's own links and parents, not the original's.
    host_->parents.clear();
    A3d_HostSide::LinkLikeOther(*this);
}

// Out of memory, the assigned-to channel stays as it was.
A3d_Channel& A3d_Channel::operator=(const A3d_Channel& other) noexcept {
    if (this == &other || !host_ || !other.host_) return *this;
    A3d_HostState copy;
    try {
        copy = A3d_HostSide::Settled(other);
    } catch (...) {
        return *this;
    }
    // The assigned-to channel stays linked wherever it is linked; only its own children change.
    A3d_HostSide::DetachChildren(*this);
    // Everything of the other's state but where this channel is linked: its parents stay its own.
    copy.parents.swap(host_->parents);
    copy.valueChannel = host_->valueChannel;  // what the channel is does not change
    *host_ = std::move(copy);
    A3d_HostSide::LinkLikeOther(*this);
    return *this;
}

A3d_Channel::~A3d_Channel() {
    A3d_HostSide::UnlinkAll(*this);
    delete host_;
}

void A3d_Channel::CallChannel() noexcept {
#if A3D_READING_VALUE_CALL_CHANNEL
    // Where the Value library keeps this one, a channel of the Value type runs here, by
    // evaluating its GetFloat (a call through its table: nothing of the Value library is linked).
    if (Aco_FloatChannel* value = A3d_As<Aco_FloatChannel>(this)) value->GetFloat();
#endif
}
// In the reading where it has a result, the host's initialisation has nothing to fail.
A3D_ONE_TIME_INITIALIZE_RESULT A3d_Channel::OneTimeInitialize() noexcept {
    return static_cast<A3D_ONE_TIME_INITIALIZE_RESULT>(A3D_READING_ONE_TIME_INITIALIZE);
}
void A3d_Channel::DoEvent(A3D_EVENT_NUMBER) noexcept {}
ChannelType A3d_Channel::GetChannelType() A3D_GET_CHANNEL_TYPE_CONST noexcept { return host_ ? host_->type : ChannelType(); }

bool A3d_Channel::SaveChannel(A3dFileSaver& saver) noexcept {
    if (!host_ || !saver.IsOpen()) return false;
    saver.BeginChunk("CHNL");
    saver.WriteBytes(&host_->type.typeGuid, sizeof(GUID));
    saver.WriteString(host_->name.c_str());
    saver.EndChunk();
    return true;
}

bool A3d_Channel::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    if (!host_) return false;
    GUID savedType;
    char savedName[maxSavedNameLength + 1];
    if (!loader.BeginChunk("CHNL") || !loader.ReadBytes(&savedType, sizeof savedType) ||
        !loader.ReadString(savedName, sizeof savedName) || !loader.EndChunk())
        return false;
    if (savedType != host_->type.typeGuid) return false;
    try {
        host_->name = savedName;
    } catch (...) {
        return false;
    }
    if (group) {
        host_->group = group;
        group->Add(this);
    }
    return true;
}

void A3d_Channel::SetChannelInterfaceType(A3D_INTERFACE_TYPE_ARGUMENT type) noexcept {
    if (host_) host_->type = type;
}
A3d_Channel* A3d_Channel::GetChannelFromChannel(A3D_CHANNEL_FROM_CHANNEL_INDEX index) noexcept {
    return GetChild(static_cast<std::int32_t>(index));
}

namespace {
// What a look-up that found nothing does: lays a stale list out and looks again. Apart and never
// in line, so that a look-up that finds its child stays the few instructions it was before a
// list could go stale.
[[gnu::noinline]] A3d_Channel* ChildOnceLaidOut(const A3d_Channel& channel, std::int32_t index) noexcept {
    return A3d_HostSide::Refresh(channel) ? channel.GetChild(index) : nullptr;
}
[[gnu::noinline]] std::int32_t CountOnceLaidOut(const A3d_Channel& channel) noexcept {
    A3d_HostSide::Refresh(channel);
    return channel.GetChildCount();
}
[[gnu::noinline]] A3d_Channel* LinkedOnceLaidOut(const A3d_Channel& channel, std::int32_t slot, std::int32_t n) noexcept {
    return A3d_HostSide::Refresh(channel) ? channel.GetChildFromLinkPosition(slot, n) : nullptr;
}
}  // namespace

A3d_Channel* A3d_Channel::GetChild(std::int32_t index) const noexcept {
    const A3d_HostSide::Lookup& lookup = A3d_HostSide::LookupOf(*this);
    if (index >= 0 && index < lookup.childCount) return lookup.children[index];
    return lookup.stale ? ChildOnceLaidOut(*this, index) : nullptr;
}

std::int32_t A3d_Channel::GetChildCount() const noexcept {
    const A3d_HostSide::Lookup& lookup = A3d_HostSide::LookupOf(*this);
    return lookup.stale ? CountOnceLaidOut(*this) : static_cast<std::int32_t>(lookup.childCount);
}

A3d_Channel* A3d_Channel::GetChildFromLinkPosition(std::int32_t slot, std::int32_t n) const noexcept {
    const A3d_HostSide::Lookup& lookup = A3d_HostSide::LookupOf(*this);
    if (slot < 0 || slot >= lookup.slotCount) return lookup.stale ? LinkedOnceLaidOut(*this, slot, n) : nullptr;
    const A3d_HostState::Span span = lookup.spans[slot];
    return n >= 0 && n < span.count ? lookup.children[span.first + n] : nullptr;
}

A3D_TIME_STAMP A3d_Channel::GetTimeStamp() noexcept { return host_ ? host_->timeStamp : 0; }
void A3d_Channel::SetTimeStamp(A3D_TIME_STAMP stamp) noexcept {
    if (host_) host_->timeStamp = static_cast<std::uint32_t>(stamp);
}
void A3d_Channel::DoDependencyInit(A3d_List*) noexcept {}
bool A3d_Channel::CheckIndexNrRemoval(A3D_REMOVAL_INDEX) noexcept { return true; }
A3d_Channel* A3d_Channel::GetInternalChild(A3D_INTERNAL_CHILD_INDEX) noexcept { return nullptr; }
bool A3d_Channel::CheckPublicChannelInstanceRemoval(A3D_REMOVED_INSTANCE) noexcept { return true; }

void A3d_Channel::AddMetaData(A3D_META_DATA_TEXT key, A3D_META_DATA_TEXT value) noexcept {
    if (!host_) return;
    try {
        host_->metaData.push_back(std::string(key ? key : "") + "=" + (value ? value : ""));
    } catch (...) {
        // Out of memory: the entry is not kept.
    }
}

void A3d_Channel::SetChannelGroup(A3D_CHANNEL_GROUP_ARGUMENT group) noexcept {
    // Kept as the reference it is; a const group (one reading) is never written through it.
    if (host_) host_->group = const_cast<A3d_ChannelGroup*>(group);
}
A3D_FEEDBACK_CLASS A3d_Channel::GetFeedbackClass() noexcept { return nullptr; }
void A3d_Channel::SetContextRenderCountName(A3D_RENDER_COUNT_NAME name) noexcept {
    if (!host_) return;
    try {
        host_->renderCountName = name ? name : "";
    } catch (...) {
        // Out of memory: the name stays as it was.
    }
}
// In the reading of a char* result the text is still the host's, and a caller does not write it.
A3D_RENDER_COUNT_NAME A3d_Channel::GetContextRenderCountName() noexcept {
    return const_cast<A3D_RENDER_COUNT_NAME>(host_ ? host_->renderCountName.c_str() : "");
}

void A3d_Channel::SetChannelName(const char* name) noexcept {
    if (!host_) return;
    try {
        host_->name = name ? name : "";
    } catch (...) {
        // Out of memory: the name stays as it was.
    }
}
const char* A3d_Channel::GetChannelName() const noexcept { return host_ ? host_->name.c_str() : ""; }

void A3d_Channel::SetChildCreationCount(std::int32_t count) noexcept {
    if (host_) host_->creationCount = count;
}

void A3d_Channel::SetChildCreateType(ChildCreation definition, std::int32_t slot) noexcept {
    if (slot < 0 || !host_) return;
    A3d_HostState& s = A3d_HostSide::Settled(*this);
    const std::size_t index = static_cast<std::size_t>(slot);
    const std::size_t slotCount = std::max(s.slots.size(), index + 1);
    const std::size_t before = index < s.slots.size() ? A3d_HostSide::PositionsOf(s.slots[index]) : 0;
    const std::size_t linked = index < s.slots.size() ? s.slots[index].links.size() : 0;
    const std::size_t after = definition.childIndex == -1 ? linked : 1;
    const std::size_t oldCount = s.slots.size();
    try {
        s.slots.resize(slotCount);
    } catch (...) {
        return;  // out of memory: the slot stays undefined
    }
    if (!A3d_HostSide::MakeRoom(s, s.positions - before + after, slotCount)) {
        s.slots.resize(oldCount);
        return;
    }
    A3d_HostState::Slot& target = s.slots[index];
    // The record may come from a plug-in that filled its texts without a terminating zero.
    definition.childType.typeName[sizeof definition.childType.typeName - 1] = '\0';
    definition.description[sizeof definition.description - 1] = '\0';
    target.defined = true;
    target.definition = definition;
    s.positions = s.positions - before + after;
    A3d_HostSide::Changed(*this);
}

void A3d_Channel::AddDLLDepend(A3D_DLL_DEPEND_NAME name, A3d_List* list) noexcept {
    if (list) list->Add(name);
}

bool A3d_Channel::CheckRenderCount() A3D_CHECK_RENDER_COUNT_CONST noexcept {
    if (!host_ || !host_->oncePerFrame) return true;
    const std::uint64_t now = highpoly::CurrentRenderCount();
    if (host_->lastRenderCount == now) return false;
    host_->lastRenderCount = now;
    return true;
}
