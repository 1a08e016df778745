/*
 * Keeps the links of the host's channel graph and the state common to its channels. A slot has to
 * be defined before a child can be linked into it; the slot then holds a plain pointer to the
 * child, and the child lists the parent once per link, so both sides change together. Whatever
 * changes slots or links then rebuilds the flat child list that GetChild reads. Links own nothing:
 * a channel that is destroyed takes itself out of its parents and children. The frame counter and
 * the last time stamp are shared by all channels, and float channels add a current, a previous and
 * a default value.
 */
#include "host/a3d_channel.h"

#include <algorithm>

#include "host/aco_float_channel.h"

namespace {
std::uint64_t renderCount = 0;
std::uint32_t lastTimeStamp = 0;

// The longest name a saved channel may carry back; a longer one marks a foreign file.
constexpr std::size_t maxSavedNameLength = 4096;
}  // namespace

void AdvanceRenderCount() { ++renderCount; }
std::uint64_t CurrentRenderCount() { return renderCount; }

std::uint32_t NextTimeStamp() {
    // After 4294967295 the first increment wraps to 0 and the second gives 1.
    if (++lastTimeStamp == 0) ++lastTimeStamp;  // 0 stays free to mean "never stamped"
    return lastTimeStamp;
}

A3d_Channel::A3d_Channel() = default;

// The parent list is left out on purpose of the copied members: no slot holds the new channel yet,
// so it starts without parents.
A3d_Channel::A3d_Channel(const A3d_Channel& other)
    : DllInterface(other),
      debugSink(other.debugSink),
      infoSink(other.infoSink),
      warningSink(other.warningSink),
      name_(other.name_),
      type_(other.type_),
      timeStamp_(other.timeStamp_),
      oncePerFrame_(other.oncePerFrame_),
      lastRenderCount_(other.lastRenderCount_),
      creationCount_(other.creationCount_),
      interfaces_(other.interfaces_),
      group_(other.group_),
      renderCountName_(other.renderCountName_),
      metaData_(other.metaData_) {
    CopyLinksFrom(other);
}

A3d_Channel& A3d_Channel::operator=(const A3d_Channel& other) {
    // Without this test, self-assignment would unlink the children first and then copy the emptied
    // slots.
    if (this == &other) return *this;
    // The assigned-to channel stays linked wherever it is linked; only its own children change.
    UnlinkChildren();
    name_ = other.name_;
    type_ = other.type_;
    timeStamp_ = other.timeStamp_;
    oncePerFrame_ = other.oncePerFrame_;
    lastRenderCount_ = other.lastRenderCount_;
    creationCount_ = other.creationCount_;
    interfaces_ = other.interfaces_;
    group_ = other.group_;
    renderCountName_ = other.renderCountName_;
    metaData_ = other.metaData_;
    // The old links must be gone by now. CopyLinksFrom overwrites the slots, and a child dropped
    // that way would still list this channel as a parent.
    CopyLinksFrom(other);
    return *this;
}

A3d_Channel::~A3d_Channel() { UnlinkAll(); }

// A copy has the same slots and the same children linked, and is registered with each child so
// that either can go first without leaving the other a dangling reference.
void A3d_Channel::CopyLinksFrom(const A3d_Channel& other) {
    slots_ = other.slots_;
    for (Slot& slot : slots_)
        for (A3d_Channel* child : slot.links) child->parents_.push_back(this);
    RebuildChildList();
}

// Empties the slots but keeps their definitions, so afterwards the flat list still has one null
// for each ordinary slot and nothing for a repeating one.
void A3d_Channel::UnlinkChildren() {
    for (Slot& slot : slots_) {
        for (A3d_Channel* child : slot.links) child->ForgetParent(this);
        slot.links.clear();
    }
    RebuildChildList();
}

void A3d_Channel::UnlinkAll() {
    UnlinkChildren();
    std::vector<A3d_Channel*> parents;
    parents.swap(parents_);
    // A parent that links this channel twice is listed twice. Its first ForgetChild removes all
    // the links, and the second finds nothing to remove.
    for (A3d_Channel* parent : parents) parent->ForgetChild(this);
}

void A3d_Channel::ForgetParent(A3d_Channel* parent) {
    // Takes out one entry only, since each call stands for one removed link and the parent may
    // still hold this channel elsewhere.
    auto it = std::find(parents_.begin(), parents_.end(), parent);
    if (it != parents_.end()) parents_.erase(it);
}

void A3d_Channel::ForgetChild(A3d_Channel* child) {
    for (Slot& slot : slots_) slot.links.erase(std::remove(slot.links.begin(), slot.links.end(), child), slot.links.end());
    RebuildChildList();
}

// Turns slots into overall indexes. With an empty ordinary slot 0, two children at repeating slot
// 1 and one child at ordinary slot 2, the list is null, first, second, third, so the child of slot
// 2 has index 3. One more child at slot 1 moves it to 4. Undefined slot numbers take no position.
void A3d_Channel::RebuildChildList() {
    flatChildren_.clear();
    for (const Slot& slot : slots_) {
        if (!slot.defined) continue;
        if (slot.definition.childIndex == -1) {
            flatChildren_.insert(flatChildren_.end(), slot.links.begin(), slot.links.end());
        } else {
            flatChildren_.push_back(slot.links.empty() ? nullptr : slot.links.front());
        }
    }
}

void A3d_Channel::CallChannel() {}
void A3d_Channel::OneTimeInitialize() {}
void A3d_Channel::DoEvent(std::int32_t) {}
ChannelType A3d_Channel::GetChannelType() { return type_; }

bool A3d_Channel::SaveChannel(A3dFileSaver& saver) {
    if (!saver.IsOpen()) return false;
    saver.BeginChunk("CHNL");
    // The type GUID goes before the name, and LoadChannel reads them in that order. Slots and
    // links are not part of the chunk.
    saver.WriteBytes(&type_.typeGuid, sizeof(GUID));
    saver.WriteString(name_.c_str());
    saver.EndChunk();
    return true;
}

bool A3d_Channel::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    // Both values are read into locals and the type is compared before any member changes, so a
    // refused chunk leaves the channel as it was.
    GUID savedType;
    std::string savedName;
    if (!loader.BeginChunk("CHNL") || !loader.ReadBytes(&savedType, sizeof savedType) ||
        !loader.ReadString(savedName, maxSavedNameLength) || !loader.EndChunk())
        return false;
    if (savedType != type_.typeGuid) return false;
    name_ = savedName;
    // A null group leaves the channel in the group it already had.
    if (group) {
        group_ = group;
        group->Add(this);
    }
    return true;
}

void A3d_Channel::SetChannelInterfaceType(const ChannelType& type) { type_ = type; }
A3d_Channel* A3d_Channel::GetChannelFromChannel(std::int32_t index) { return GetChild(index); }
std::uint32_t A3d_Channel::GetTimeStamp() { return timeStamp_; }
void A3d_Channel::SetTimeStamp(std::uint32_t stamp) { timeStamp_ = stamp; }
void A3d_Channel::DoDependencyInit(A3d_List*) {}
bool A3d_Channel::CheckIndexNrRemoval(std::int32_t) { return true; }
A3d_Channel* A3d_Channel::GetInternalChild(std::int32_t) { return nullptr; }
bool A3d_Channel::CheckPublicChannelInstanceRemoval(A3d_Channel*) { return true; }

void A3d_Channel::AddMetaData(const char* key, const char* value) {
    // Null texts count as empty, so a null key with value "v" is kept as "=v". A key added twice
    // is kept twice.
    metaData_.push_back(std::string(key ? key : "") + "=" + (value ? value : ""));
}

void A3d_Channel::SetChannelGroup(A3d_ChannelGroup* group) { group_ = group; }
void* A3d_Channel::GetFeedbackClass() { return nullptr; }
void A3d_Channel::SetContextRenderCountName(const char* name) { renderCountName_ = name ? name : ""; }
const char* A3d_Channel::GetContextRenderCountName() { return renderCountName_.c_str(); }

void A3d_Channel::SetChannelName(const char* name) { name_ = name ? name : ""; }

void A3d_Channel::SetChildCreationCount(std::int32_t count) { creationCount_ = count; }

void A3d_Channel::SetChildCreateType(ChildCreation definition, std::int32_t slot) {
    if (slot < 0) return;
    // Slots may be defined in any order. Defining slot 3 first makes four entries, of which 0 to 2
    // stay undefined and refuse links.
    if (static_cast<std::size_t>(slot) >= slots_.size()) slots_.resize(static_cast<std::size_t>(slot) + 1);
    Slot& target = slots_[static_cast<std::size_t>(slot)];
    // The record may come from a plug-in that filled its texts without a terminating zero.
    definition.childType.typeName[sizeof definition.childType.typeName - 1] = '\0';
    definition.description[sizeof definition.description - 1] = '\0';
    target.defined = true;
    // Children already linked here stay when a slot is defined again. The new definition may
    // change how many positions the slot takes, hence the rebuild.
    target.definition = definition;
    RebuildChildList();
}

void A3d_Channel::AddDLLDepend(const char* name, A3d_List* list) {
    if (list) list->Add(name);
}

bool A3d_Channel::CheckRenderCount() {
    // While the setting is off the frame is not recorded, so after it is turned on in mid-frame
    // one more call passes.
    if (!oncePerFrame_) return true;
    // The stored count starts at all ones, so the first call in frame 0 passes. A second call gets
    // false until AdvanceRenderCount has run.
    if (lastRenderCount_ == renderCount) return false;
    lastRenderCount_ = renderCount;
    return true;
}

LinkResult A3d_Channel::LinkChild(std::int32_t slot, A3d_Channel* child) {
    if (!child) return LinkResult::NullChild;
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size() || !slots_[static_cast<std::size_t>(slot)].defined)
        return LinkResult::NoSuchSlot;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    const GUID& accepted = s.definition.childType.typeGuid;
    // The child's own type and its direct base type are the only ones compared; a match further up
    // a chain of types is not looked for.
    if (accepted != anyTypeGuid && child->type_.typeGuid != accepted && child->type_.baseTypeGuid != accepted)
        return LinkResult::TypeNotAccepted;
    // Only an ordinary slot can be occupied. A repeating slot takes any number of children, even
    // the same one again, and each link adds its own parent entry.
    if (s.definition.childIndex != -1 && !s.links.empty()) return LinkResult::SlotOccupied;
    s.links.push_back(child);
    child->parents_.push_back(this);
    RebuildChildList();
    return LinkResult::Linked;
}

void A3d_Channel::ClearSlot(std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    for (A3d_Channel* child : s.links) child->ForgetParent(this);
    s.links.clear();
    RebuildChildList();
}

const ChildCreation* A3d_Channel::GetSlotDefinition(std::int32_t slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return nullptr;
    const Slot& s = slots_[static_cast<std::size_t>(slot)];
    return s.defined ? &s.definition : nullptr;
}

bool A3d_Channel::IsRepeatingSlot(std::int32_t slot) const {
    const ChildCreation* d = GetSlotDefinition(slot);
    return d && d->childIndex == -1;
}

// Counts real links, so an empty ordinary slot gives 0 although it takes a position in the flat
// list. An unknown slot gives 0 too.
std::int32_t A3d_Channel::GetLinkCount(std::int32_t slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return 0;
    return static_cast<std::int32_t>(slots_[static_cast<std::size_t>(slot)].links.size());
}

// ---- Aco_FloatChannel ----

Aco_FloatChannel::Aco_FloatChannel() { AddInterface(FloatInterface); }

void Aco_FloatChannel::CallChannel() { GetFloat(); }
float Aco_FloatChannel::GetFloat() { return currentValue; }
float Aco_FloatChannel::GetOldFloat() { return oldValue_; }

void Aco_FloatChannel::SetFloat(float value) {
    // The current value has to be saved before it is overwritten. After SetFloat(2) and
    // SetFloat(5) the old value is 2; setting 5 once more makes both 5.
    oldValue_ = currentValue;
    currentValue = value;
}

float Aco_FloatChannel::GetDefaultFloat() { return defaultValue_; }
// The default is only stored here; the current value does not change with it.
void Aco_FloatChannel::SetDefaultFloat(float value) { defaultValue_ = value; }
bool Aco_FloatChannel::GetDefaultFloatSetting() { return defaultSetting_; }
void Aco_FloatChannel::SetDefaultFloatSetting(bool on) { defaultSetting_ = on; }
