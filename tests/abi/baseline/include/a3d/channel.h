#pragma once
// The host's channel: the base of every plug-in's channel class, and what a plug-in sees of
// every child.
#include <stdint.h>

#include "a3d/api.h"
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
// message sinks. Every call comes on the host's thread, one at a time.
//
// Layout on 32-bit Windows (40 bytes): the virtual table pointer at 0, debugSink at 4, infoSink
// at 8, warningSink at 12, then 24 bytes that are the host's alone. A derived class's own fields
// begin at 40. That size and the sinks' places are all a plug-in takes from the layout: every
// other operation, the child look-ups included, is a call into the host.
class A3D_HIGHPOLY_API A3d_Channel : public DllInterface {
public:
    // A channel without name, type, slots or children.
    A3d_Channel();
    // A copy has the same name, type and slot definitions, and the same children linked.
    A3d_Channel(const A3d_Channel& other);
    // Takes the other's name, type, slots and children; stays linked wherever it is linked.
    A3d_Channel& operator=(const A3d_Channel& other);

    // ---- Virtual operations, in the host's slot order ----

    // Unlinks the channel from every parent and child. The host ends a channel through this
    // destructor, in its deleting form.
    ~A3d_Channel() override;
    // Runs the channel now. The base does nothing; a value channel evaluates GetFloat.
    virtual void CallChannel();
    // Called by the host once after the channel was created and loaded. The base does nothing.
    virtual void OneTimeInitialize();
    // A host event for the channel. The base ignores it.
    virtual void DoEvent(int32_t event);
    // The record the channel was created from, by value.
    virtual ChannelType GetChannelType();
    // Writes what the host saves of every channel (its type GUID and name). True on success.
    virtual bool SaveChannel(A3dFileSaver& saver);
    // Reads what SaveChannel wrote. False, changing nothing, for a truncated or foreign file or
    // one saved from another channel type. A non-null `group` receives the channel.
    virtual bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group);
    // Tells the channel the record it was created from (the host does so after InitDLL).
    virtual void SetChannelInterfaceType(const ChannelType& type);
    // The same as GetChild.
    virtual A3d_Channel* GetChannelFromChannel(int32_t index);
    // A number that changes whenever the channel's content changes (Text channels); never 0
    // once the content was set.
    virtual uint32_t GetTimeStamp();
    virtual void SetTimeStamp(uint32_t stamp);
    // Registers the libraries the channel needs at run time, with AddDLLDepend. The base
    // registers none.
    virtual void DoDependencyInit(A3d_List* list);
    // Whether the child at `index` may be removed. The base says yes.
    virtual bool CheckIndexNrRemoval(int32_t index);
    // Children the channel keeps for itself; the base has none (null).
    virtual A3d_Channel* GetInternalChild(int32_t index);
    // Whether `instance` may be removed from the graph. The base says yes.
    virtual bool CheckPublicChannelInstanceRemoval(A3d_Channel* instance);
    // Metadata the host keeps with the channel; both texts are copied, null taken as empty.
    virtual void AddMetaData(const char* key, const char* value);
    virtual void SetChannelGroup(A3d_ChannelGroup* group);
    // The host's feedback object for this channel; the base has none (null).
    virtual void* GetFeedbackClass();
    // The name of the render count the channel follows; copied, null taken as empty.
    virtual void SetContextRenderCountName(const char* name);
    // Valid until the next SetContextRenderCountName of this channel.
    virtual const char* GetContextRenderCountName();

    // ---- Operations on the channel itself ----

    // The instance name; the host copies the text, null giving the empty name.
    void SetChannelName(const char* name);
    // The instance name, never null. The host owns it; valid until the next SetChannelName.
    const char* GetChannelName() const;

    // The number of slots the channel is about to define (0 in every one of our plug-ins).
    void SetChildCreationCount(int32_t count);
    // Defines slot `slot` (0 or more) from a copy of `definition`; a later definition of the same
    // slot replaces it. Texts are read no further than their fields.
    void SetChildCreateType(ChildCreation definition, int32_t slot);

    // The child at overall index `index` of the child list now, or null (an empty slot, or an
    // index outside the list). The child list holds every slot in slot order, an ordinary slot
    // taking one position and a repeating slot one per child in link order. The host owns the
    // child; keep it no longer than this evaluation.
    A3d_Channel* GetChild(int32_t index) const;
    // The number of positions in the child list.
    int32_t GetChildCount() const;
    // The n-th child (from 0) linked at `slot`, or null. The host owns it; keep it no longer
    // than this evaluation.
    A3d_Channel* GetChildFromLinkPosition(int32_t slot, int32_t n) const;

    // Adds the library name `name` to `list` (DoDependencyInit's list); null list: nothing.
    void AddDLLDepend(const char* name, A3d_List* list);

    // False when the host's forced once-per-frame setting discards this call: the channel was
    // already called in the current frame. Call it once per evaluation, at its start.
    bool CheckRenderCount();

    // The host's message sinks.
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
inline bool A3d_OffersType(A3d_Channel* channel, const GUID& typeGuid) {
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
inline Interface* A3d_As(A3d_Channel* channel) {
    return A3d_OffersType(channel, A3d_InterfaceType<Interface>::Guid()) ? static_cast<Interface*>(channel) : nullptr;
}
