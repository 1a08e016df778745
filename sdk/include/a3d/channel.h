#pragma once
// The host's channel: the base of every plug-in's channel class, and what a plug-in sees of
// every child.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/readings.h"
#include "a3d/records.h"
#include "a3d/sinks.h"

class A3d_Channel;

// The host's own types that a plug-in only passes on: its persistence files, the channel group
// a loaded channel joins, and the list of run-time libraries a channel depends on. A plug-in
// never looks inside them.
class A3dFileSaver;
class A3dFileLoader;
class A3d_ChannelGroup;
class A3d_List;
// The host's state of one channel; the host's alone.
struct A3d_HostState;

// The root of the host's class tree; its one operation is the virtual destructor.
class A3D_HIGHPOLY_API DllInterface {
public:
    virtual ~DllInterface();
};

// A channel of the host's graph: a name, a channel type, numbered typed child slots and the
// message sinks.
//
// Rules for every operation below and every override of a plug-in's:
//   - Thread: every call comes on the host's thread, one at a time; none may block.
//   - Exceptions: none crosses the boundary either way. The host's operations are noexcept and
//     fail softly as their lines say (out of memory, above all); a plug-in's overrides are
//     noexcept too, and catch what their own code throws.
//   - Ownership: the host owns every channel and child; what it hands out is borrowed for the
//     evaluation (or as the line says), and what it is handed it copies before it returns.
//   - Overrides: a plug-in calls the base's implementation only where a line says so (SaveChannel
//     and LoadChannel through A3d_Channel's); the host's own base implementations are the
//     defaults that keep a plug-in's table whole.
//   - Type information: a host never reads a plug-in's (no dynamic_cast, no typeid); a channel's
//     type is what GetChannelType says.
//
// Layout on 32-bit Windows (40 bytes): the virtual table pointer at 0, debugSink at 4, infoSink
// at 8, warningSink at 12, then 24 bytes that are the host's alone. A derived class's own fields
// begin at 40. That size and the sinks' places are all a plug-in takes from the layout: every
// other operation, the child look-ups included, is a call into the host.
class A3D_HIGHPOLY_API A3d_Channel : public DllInterface {
public:
    // A channel without name, type, slots or children. Out of memory, a channel that has none and
    // never will: its operations do nothing and answer empty.
    A3d_Channel() noexcept;
    // A copy has the same name, type and slot definitions, and the same children linked; it is
    // linked nowhere itself. Out of memory, it has no children.
    A3d_Channel(const A3d_Channel& other) noexcept;
    // Takes the other's name, type, slots and children; stays linked wherever it is linked. Out
    // of memory, the channel stays as it was.
    A3d_Channel& operator=(const A3d_Channel& other) noexcept;

    // ---- Virtual operations, in the host's slot order ----

    // Unlinks the channel from every parent and child. The host ends a channel through this
    // destructor, in its deleting form, and ends the channels of a graph in no fixed order: in a
    // plug-in's destructor every child still linked is alive, and one the host ended first is
    // no longer linked (GetChild gives null).
    ~A3d_Channel() override;
    // Runs the channel now. The base does nothing; a value channel's (Aco_FloatChannel's)
    // evaluates GetFloat.
    virtual void CallChannel() noexcept;
    // Called by the host once after the channel was created and loaded. The base does nothing.
    virtual A3D_ONE_TIME_INITIALIZE_RESULT OneTimeInitialize() noexcept;
    // A host event for the channel (its number is the host's). The base ignores it.
    virtual void DoEvent(A3D_EVENT_NUMBER event) noexcept;
    // The record the channel was created from, by value (the host sets it after InitDLL with
    // SetChannelInterfaceType): its typeGuid and baseTypeGuid tell which host type's interface
    // the channel offers (A3d_As). A channel without one answers ChannelType's initial record.
    virtual ChannelType GetChannelType() A3D_GET_CHANNEL_TYPE_CONST noexcept;
    // Writes what the host saves of every channel (its type GUID and name) into `saver`, which the
    // host owns. True on success. A plug-in's override saves through this one.
    virtual bool SaveChannel(A3dFileSaver& saver) noexcept;
    // Reads what SaveChannel wrote. False, changing nothing, for a truncated or foreign file or
    // one saved from another channel type. A non-null `group` (the host's) receives the channel.
    // A plug-in's override loads through this one.
    virtual bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept;
    // Tells the channel the record it was created from, copied (the host does so after InitDLL).
    virtual void SetChannelInterfaceType(A3D_INTERFACE_TYPE_ARGUMENT type) noexcept;
    // The same as GetChild.
    virtual A3d_Channel* GetChannelFromChannel(A3D_CHANNEL_FROM_CHANNEL_INDEX index) noexcept;
    // A number that changes whenever the channel's content changes (a Text's: each new text);
    // never 0 once the content was set.
    virtual A3D_TIME_STAMP GetTimeStamp() noexcept;
    // Sets that number; the host's data channels set it themselves.
    virtual void SetTimeStamp(A3D_TIME_STAMP stamp) noexcept;
    // Registers the libraries the channel needs at run time, with AddDLLDepend into the host's
    // `list`. The base registers none.
    virtual void DoDependencyInit(A3d_List* list) noexcept;
    // Whether the child at `index` may be removed. The base says yes.
    virtual bool CheckIndexNrRemoval(A3D_REMOVAL_INDEX index) noexcept;
    // A child the channel keeps for itself, or null; it stays the channel's own (the host never
    // deletes one). The base has none.
    virtual A3d_Channel* GetInternalChild(A3D_INTERNAL_CHILD_INDEX index) noexcept;
    // Whether `instance` may be removed from the graph. The base says yes.
    virtual bool CheckPublicChannelInstanceRemoval(A3D_REMOVED_INSTANCE instance) noexcept;
    // Metadata the host keeps with the channel; both texts are copied, null taken as empty. Out
    // of memory, the entry is not kept.
    virtual void AddMetaData(A3D_META_DATA_TEXT key, A3D_META_DATA_TEXT value) noexcept;
    // The group the channel belongs to, the host's, kept as a reference (null: none).
    virtual void SetChannelGroup(A3D_CHANNEL_GROUP_ARGUMENT group) noexcept;
    // The channel's feedback object, or null; it belongs to the channel and lives as long as it.
    // The base has none.
    virtual A3D_FEEDBACK_CLASS GetFeedbackClass() noexcept;
    // The name of the render count the channel follows; copied, null taken as empty. Out of
    // memory, the name stays as it was.
    virtual void SetContextRenderCountName(A3D_RENDER_COUNT_NAME name) noexcept;
    // That name, never null; the host's, valid until the next SetContextRenderCountName.
    virtual A3D_RENDER_COUNT_NAME GetContextRenderCountName() noexcept;

    // ---- Operations on the channel itself ----

    // The instance name; the host copies the text, null giving the empty name. Out of memory,
    // the name stays as it was.
    void SetChannelName(const char* name) noexcept;
    // The instance name, never null. The host owns it; valid until the next SetChannelName.
    const char* GetChannelName() const noexcept;

    // The number of slots the channel is about to define. The host takes it as a hint only (0 in
    // every one of our plug-ins, which then define each slot).
    void SetChildCreationCount(int32_t count) noexcept;
    // Defines slot `slot` (0 or more) from a copy of `definition`; a later definition of the same
    // slot replaces it. Texts are read no further than their fields. Of the record the host reads
    // childType's typeName and typeGuid (the type the slot accepts: a slot of anyTypeGuid accepts
    // any), childIndex (the slot number, or -1 for a repeating slot) and description; slotMode,
    // the two flags, the spare GUID and integer, and the child type's host words are kept for a
    // host that gives them a meaning, and ours gives them none. Out of memory, the slot stays
    // undefined.
    void SetChildCreateType(ChildCreation definition, int32_t slot) noexcept;

    // The child at overall index `index` of the child list now, or null (an empty slot, or an
    // index outside the list). The child list holds every slot in slot order, an ordinary slot
    // taking one position and a repeating slot one per child in link order: so GetChild(slot)
    // is the slot's child only while no repeating slot comes before it. The host owns the child;
    // keep it no longer than this evaluation. A child of a slot of a host type is of that type
    // (the host links nothing else there).
    A3d_Channel* GetChild(int32_t index) const noexcept;
    // The number of positions in the child list.
    int32_t GetChildCount() const noexcept;
    // The n-th child (from 0) linked at `slot`, or null; for an ordinary slot n is 0. The host
    // owns it; keep it no longer than this evaluation.
    A3d_Channel* GetChildFromLinkPosition(int32_t slot, int32_t n) const noexcept;

    // Adds a copy of the library name `name` to the host's `list` (DoDependencyInit's); a null
    // list: nothing.
    void AddDLLDepend(A3D_DLL_DEPEND_NAME name, A3d_List* list) noexcept;

    // False when the host's forced once-per-frame setting discards this call: the setting is on
    // and the channel was already called in the current frame. Any channel may have the setting;
    // only a channel that asks honours it: call it once per evaluation, at its start.
    bool CheckRenderCount() A3D_CHECK_RENDER_COUNT_CONST noexcept;

    // The host's message sinks (sinks.h); a plug-in calls them, and never copies them elsewhere.
    ShowDebugMessage debugSink{SinkLevel::Debug};
    ShowDebugMessage infoSink{SinkLevel::Info};
    ShowDebugMessage warningSink{SinkLevel::Warning};

private:
    friend struct A3d_HostSide;  // the host's own code, which keeps what follows

    A3d_HostState* host_;
    void* hostReserved_[5];
};

static_assert(sizeof(void*) != 4 || sizeof(A3d_Channel) == 40, "A3d_Channel is 40 bytes on 32-bit hosts");

// Whether `channel` offers the interface of the host type `typeGuid`: its type GUID or its base
// type GUID is that type's, as the host's GetChannelType tells (a slot of that type accepts it).
// False for null.
inline bool A3d_OffersType(A3d_Channel* channel, const GUID& typeGuid) noexcept {
    if (!channel) return false;
    const ChannelType type = channel->GetChannelType();
    return type.baseTypeGuid == typeGuid || type.typeGuid == typeGuid;
}

// The host type whose GUID marks a channel offering `Interface` (Aco_FloatChannel or one of the
// data channels' interfaces), each given beside its interface.
template <typename Interface>
struct A3d_InterfaceType;

// The checked cast to a child interface: `channel` as an `Interface` when it offers that
// interface, else null (null included). A free function in line, so that a plug-in takes it
// from no library.
template <typename Interface>
inline Interface* A3d_As(A3d_Channel* channel) noexcept {
    return A3d_OffersType(channel, A3d_InterfaceType<Interface>::Guid()) ? static_cast<Interface*>(channel) : nullptr;
}
