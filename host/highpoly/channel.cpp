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

void A3d_HostSide::Publish(A3d_Channel& channel) {
    A3d_HostState& s = State(channel);
    s.children.clear();
    s.spans.assign(s.slots.size(), A3d_HostState::Span{});
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        const A3d_HostState::Slot& slot = s.slots[i];
        A3d_HostState::Span& span = s.spans[i];
        span.first = static_cast<std::int32_t>(s.children.size());
        if (!slot.defined) continue;
        if (slot.definition.childIndex == -1) {
            s.children.insert(s.children.end(), slot.links.begin(), slot.links.end());
            span.count = static_cast<std::int32_t>(slot.links.size());
        } else {
            s.children.push_back(slot.links.empty() ? nullptr : slot.links.front());
            span.count = slot.links.empty() ? 0 : 1;
        }
    }
    Lookup& lookup = LookupOf(channel);
    lookup.children = s.children.data();
    lookup.childCount = static_cast<std::intptr_t>(s.children.size());
    lookup.spans = s.spans.data();
    lookup.slotCount = static_cast<std::intptr_t>(s.spans.size());
}

void A3d_HostSide::AddLink(A3d_Channel& parent, std::size_t slot, A3d_Channel* child) {
    State(parent).slots[slot].links.push_back(child);
    State(*child).parents.push_back(&parent);
}

void A3d_HostSide::UnlinkChildren(A3d_Channel& channel) {
    for (A3d_HostState::Slot& slot : State(channel).slots) {
        for (A3d_Channel* child : slot.links) {
            std::vector<A3d_Channel*>& parents = State(*child).parents;
            auto it = std::find(parents.begin(), parents.end(), &channel);
            if (it != parents.end()) parents.erase(it);
        }
        slot.links.clear();
    }
    Publish(channel);
}

// A copy has the same slots and the same children linked, and is registered with each child so
// that either can go first without leaving the other a dangling reference.
void A3d_HostSide::CopyLinksFrom(A3d_Channel& channel, const A3d_Channel& other) {
    A3d_HostState& s = State(channel);
    s.slots = State(other).slots;
    for (A3d_HostState::Slot& slot : s.slots)
        for (A3d_Channel* child : slot.links) State(*child).parents.push_back(&channel);
    Publish(channel);
}

void A3d_HostSide::UnlinkAll(A3d_Channel& channel) {
    UnlinkChildren(channel);
    std::vector<A3d_Channel*> parents;
    parents.swap(State(channel).parents);
    for (A3d_Channel* parent : parents) {
        for (A3d_HostState::Slot& slot : State(*parent).slots)
            slot.links.erase(std::remove(slot.links.begin(), slot.links.end(), &channel), slot.links.end());
        Publish(*parent);
    }
}

// ---- DllInterface and A3d_Channel ----

DllInterface::~DllInterface() = default;

A3d_Channel::A3d_Channel() : host_(new A3d_HostState()), hostReserved_{} { A3d_HostSide::Publish(*this); }

A3d_Channel::A3d_Channel(const A3d_Channel& other)
    : DllInterface(other),
      debugSink(other.debugSink),
      infoSink(other.infoSink),
      warningSink(other.warningSink),
      host_(new A3d_HostState(*other.host_)),
      hostReserved_{} {
    // The copy's own links and parents, not the original's.
    host_->parents.clear();
    A3d_HostSide::CopyLinksFrom(*this, other);
}

A3d_Channel& A3d_Channel::operator=(const A3d_Channel& other) {
    if (this == &other) return *this;
    // The assigned-to channel stays linked wherever it is linked; only its own children change.
    A3d_HostSide::UnlinkChildren(*this);
    // Everything of the other's state but where this channel is linked: its parents stay its own.
    std::vector<A3d_Channel*> parents = std::move(host_->parents);
    *host_ = *other.host_;
    host_->parents = std::move(parents);
    A3d_HostSide::CopyLinksFrom(*this, other);
    return *this;
}

A3d_Channel::~A3d_Channel() {
    A3d_HostSide::UnlinkAll(*this);
    delete host_;
}

void A3d_Channel::CallChannel() {}
void A3d_Channel::OneTimeInitialize() {}
void A3d_Channel::DoEvent(std::int32_t) {}
ChannelType A3d_Channel::GetChannelType() { return host_->type; }

bool A3d_Channel::SaveChannel(A3dFileSaver& saver) {
    if (!saver.IsOpen()) return false;
    saver.BeginChunk("CHNL");
    saver.WriteBytes(&host_->type.typeGuid, sizeof(GUID));
    saver.WriteString(host_->name.c_str());
    saver.EndChunk();
    return true;
}

bool A3d_Channel::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    GUID savedType;
    char savedName[maxSavedNameLength + 1];
    if (!loader.BeginChunk("CHNL") || !loader.ReadBytes(&savedType, sizeof savedType) ||
        !loader.ReadString(savedName, sizeof savedName) || !loader.EndChunk())
        return false;
    if (savedType != host_->type.typeGuid) return false;
    host_->name = savedName;
    if (group) {
        host_->group = group;
        group->Add(this);
    }
    return true;
}

void A3d_Channel::SetChannelInterfaceType(const ChannelType& type) { host_->type = type; }
A3d_Channel* A3d_Channel::GetChannelFromChannel(std::int32_t index) { return GetChild(index); }

A3d_Channel* A3d_Channel::GetChild(std::int32_t index) const {
    const A3d_HostSide::Lookup& lookup = A3d_HostSide::LookupOf(*this);
    return index >= 0 && index < lookup.childCount ? lookup.children[index] : nullptr;
}

std::int32_t A3d_Channel::GetChildCount() const { return static_cast<std::int32_t>(A3d_HostSide::LookupOf(*this).childCount); }

A3d_Channel* A3d_Channel::GetChildFromLinkPosition(std::int32_t slot, std::int32_t n) const {
    const A3d_HostSide::Lookup& lookup = A3d_HostSide::LookupOf(*this);
    if (slot < 0 || slot >= lookup.slotCount) return nullptr;
    const A3d_HostState::Span span = lookup.spans[slot];
    return n >= 0 && n < span.count ? lookup.children[span.first + n] : nullptr;
}
std::uint32_t A3d_Channel::GetTimeStamp() { return host_->timeStamp; }
void A3d_Channel::SetTimeStamp(std::uint32_t stamp) { host_->timeStamp = stamp; }
void A3d_Channel::DoDependencyInit(A3d_List*) {}
bool A3d_Channel::CheckIndexNrRemoval(std::int32_t) { return true; }
A3d_Channel* A3d_Channel::GetInternalChild(std::int32_t) { return nullptr; }
bool A3d_Channel::CheckPublicChannelInstanceRemoval(A3d_Channel*) { return true; }

void A3d_Channel::AddMetaData(const char* key, const char* value) {
    host_->metaData.push_back(std::string(key ? key : "") + "=" + (value ? value : ""));
}

void A3d_Channel::SetChannelGroup(A3d_ChannelGroup* group) { host_->group = group; }
void* A3d_Channel::GetFeedbackClass() { return nullptr; }
void A3d_Channel::SetContextRenderCountName(const char* name) { host_->renderCountName = name ? name : ""; }
const char* A3d_Channel::GetContextRenderCountName() { return host_->renderCountName.c_str(); }

void A3d_Channel::SetChannelName(const char* name) { host_->name = name ? name : ""; }
const char* A3d_Channel::GetChannelName() const { return host_->name.c_str(); }

void A3d_Channel::SetChildCreationCount(std::int32_t count) { host_->creationCount = count; }

void A3d_Channel::SetChildCreateType(ChildCreation definition, std::int32_t slot) {
    if (slot < 0) return;
    std::vector<A3d_HostState::Slot>& slots = host_->slots;
    if (static_cast<std::size_t>(slot) >= slots.size()) slots.resize(static_cast<std::size_t>(slot) + 1);
    A3d_HostState::Slot& target = slots[static_cast<std::size_t>(slot)];
    // The record may come from a plug-in that filled its texts without a terminating zero.
    definition.childType.typeName[sizeof definition.childType.typeName - 1] = '\0';
    definition.description[sizeof definition.description - 1] = '\0';
    target.defined = true;
    target.definition = definition;
    A3d_HostSide::Publish(*this);
}

void A3d_Channel::AddDLLDepend(const char* name, A3d_List* list) {
    if (list) list->Add(name);
}

bool A3d_Channel::CheckRenderCount() {
    if (!host_->oncePerFrame) return true;
    const std::uint64_t now = highpoly::CurrentRenderCount();
    if (host_->lastRenderCount == now) return false;
    host_->lastRenderCount = now;
    return true;
}
