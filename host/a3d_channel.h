#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/channel_group.h"
#include "host/channel_type.h"
#include "host/child_creation.h"
#include "host/debug_message.h"
#include "host/file_io.h"
#include "host/host_api.h"

// Root of the host's class tree.
class HOST_API DllInterface {
public:
    virtual ~DllInterface() = default;
};

// Result of linking a child into a slot (host side; the graph loader reports it).
enum class LinkResult { Linked, NoSuchSlot, TypeNotAccepted, SlotOccupied, NullChild };

// A channel of the host's graph: a name, a channel type, numbered typed child slots, and the
// host's message sinks. Plug-in channels derive from it (or from Aco_FloatChannel).
//
// Children form one list ordered by slot: an ordinary slot takes one position (null when nothing
// is linked), a repeating slot as many positions as it has children, in link order.
class HOST_API A3d_Channel : public DllInterface {
public:
    A3d_Channel();
    A3d_Channel(const A3d_Channel& other);
    A3d_Channel& operator=(const A3d_Channel& other);

    // ---- Virtual operations, in the host's slot order ----

    // Unlinks the channel from every parent and child; the host owns and frees the memory.
    ~A3d_Channel() override;
    // Runs the channel now. The host's own does nothing; value channels evaluate GetFloat.
    virtual void CallChannel();
    // Called by the host once after the channel was created and loaded. Does nothing here.
    virtual void OneTimeInitialize();
    // A host event for the channel. Ignored here.
    virtual void DoEvent(std::int32_t event);
    // The channel's type record, by value: what the host was told when it created the channel.
    virtual ChannelType GetChannelType();
    // Writes what the host saves of every channel (its type GUID and name) as one chunk.
    // True on success.
    virtual bool SaveChannel(A3dFileSaver& saver);
    // Reads a chunk written by SaveChannel into this channel. False, changing nothing, for a
    // truncated or foreign file or one saved from another channel type.
    virtual bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group);
    // Tells the channel which type record it was created from (the host does it after InitDLL).
    virtual void SetChannelInterfaceType(const ChannelType& type);
    // The same as GetChild: the child at overall index `index`, or null.
    virtual A3d_Channel* GetChannelFromChannel(std::int32_t index);
    // A number that changes whenever the channel's content changes (Text channels).
    virtual std::uint32_t GetTimeStamp();
    virtual void SetTimeStamp(std::uint32_t stamp);
    // Registers the libraries the channel needs at run time. Nothing here.
    virtual void DoDependencyInit(A3d_List* list);
    // Whether the child at `index` may be removed. Always true here.
    virtual bool CheckIndexNrRemoval(std::int32_t index);
    // Children that the channel keeps for itself; none here.
    virtual A3d_Channel* GetInternalChild(std::int32_t index);
    // Whether `instance` may be removed from the graph. Always true here.
    virtual bool CheckPublicChannelInstanceRemoval(A3d_Channel* instance);
    // Free-form metadata the host keeps with the channel.
    virtual void AddMetaData(const char* key, const char* value);
    virtual void SetChannelGroup(A3d_ChannelGroup* group);
    // The host's feedback object for this channel; none here.
    virtual void* GetFeedbackClass();
    virtual void SetContextRenderCountName(const char* name);
    virtual const char* GetContextRenderCountName();

    // ---- Operations on the channel itself ----

    // The instance name; the host copies the text. A null text gives the empty name.
    void SetChannelName(const char* name);
    // The instance name, valid until the next SetChannelName.
    const char* GetChannelName() const { return name_.c_str(); }

    // The number of slots the channel is about to define (0 in every plug-in).
    void SetChildCreationCount(std::int32_t count);
    // Defines slot `slot` from a copy of `definition`; a repeating slot has childIndex -1.
    void SetChildCreateType(ChildCreation definition, std::int32_t slot);

    // The child linked at overall index `index` now, or null. The host owns it; keep it no
    // longer than this evaluation.
    A3d_Channel* GetChild(std::int32_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= flatChildren_.size()) return nullptr;
        return flatChildren_[static_cast<std::size_t>(index)];
    }
    // The number of positions over all slots (see the class comment).
    std::int32_t GetChildCount() const { return static_cast<std::int32_t>(flatChildren_.size()); }
    // The n-th child linked at `slot` (n from 0), or null.
    A3d_Channel* GetChildFromLinkPosition(std::int32_t slot, std::int32_t n) const {
        if (slot < 0 || n < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return nullptr;
        const std::vector<A3d_Channel*>& links = slots_[static_cast<std::size_t>(slot)].links;
        if (static_cast<std::size_t>(n) >= links.size()) return nullptr;
        return links[static_cast<std::size_t>(n)];
    }

    // Adds a library name to the host's dependency list.
    void AddDLLDepend(const char* name, A3d_List* list);

    // False when the host's forced once-per-frame setting discards this call: the channel was
    // already called in the current frame.
    bool CheckRenderCount();

    // The host's message sinks.
    ShowDebugMessage debugSink{SinkLevel::Debug};
    ShowDebugMessage infoSink{SinkLevel::Info};
    ShowDebugMessage warningSink{SinkLevel::Warning};

    // ---- Host side: used by the host that builds the graph, not by plug-ins ----

    // Links `child` at `slot`: into the one position of an ordinary slot (which must be empty),
    // or after the last child of a repeating slot. A slot accepts a child whose type GUID or
    // base type GUID is the slot's type GUID; a slot of `anyTypeGuid` accepts any child.
    LinkResult LinkChild(std::int32_t slot, A3d_Channel* child);
    // Removes every child linked at `slot`.
    void ClearSlot(std::int32_t slot);
    // The number of slot numbers defined so far (the highest defined slot + 1).
    std::int32_t GetSlotCount() const { return static_cast<std::int32_t>(slots_.size()); }
    // The definition of `slot`, or null when that slot was never defined.
    const ChildCreation* GetSlotDefinition(std::int32_t slot) const;
    bool IsRepeatingSlot(std::int32_t slot) const;
    // The number of children linked at `slot`.
    std::int32_t GetLinkCount(std::int32_t slot) const;
    // Turns on the forced once-per-frame setting.
    void SetOncePerFrame(bool on) { oncePerFrame_ = on; }
    const std::vector<std::string>& GetMetaData() const { return metaData_; }

    // Interfaces a channel offers beyond A3d_Channel, for checked casts (see data_channels.h).
    enum Interface : std::uint32_t {
        FloatInterface = 1u << 0,
        TextInterface = 1u << 1,
        BufferInterface = 1u << 2,
        VectorInterface = 1u << 3,
        MatrixInterface = 1u << 4,
        TextureInterface = 1u << 5,
    };
    bool Offers(Interface which) const { return (interfaces_ & which) != 0; }

protected:
    void AddInterface(Interface which) { interfaces_ |= which; }

private:
    struct Slot {
        bool defined = false;
        ChildCreation definition;
        std::vector<A3d_Channel*> links;
    };

    void RebuildChildList();
    void CopyLinksFrom(const A3d_Channel& other);
    void UnlinkChildren();
    void UnlinkAll();
    void ForgetParent(A3d_Channel* parent);
    void ForgetChild(A3d_Channel* child);

    std::string name_;
    ChannelType type_;
    std::vector<Slot> slots_;
    std::vector<A3d_Channel*> flatChildren_;
    // Channels that have this one linked, once per link.
    std::vector<A3d_Channel*> parents_;
    std::uint32_t timeStamp_ = 0;
    bool oncePerFrame_ = false;
    std::uint64_t lastRenderCount_ = ~std::uint64_t{0};
    std::int32_t creationCount_ = 0;
    std::uint32_t interfaces_ = 0;
    A3d_ChannelGroup* group_ = nullptr;
    std::string renderCountName_;
    std::vector<std::string> metaData_;
};

// The host's frame counter, which CheckRenderCount compares against. The host advances it once
// per frame.
HOST_API void AdvanceRenderCount();
HOST_API std::uint64_t CurrentRenderCount();

// A fresh time stamp, different from every one handed out before in this process (never 0).
HOST_API std::uint32_t NextTimeStamp();
