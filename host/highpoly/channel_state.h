#pragma once
// The host's state of a channel, behind the one pointer every A3d_Channel holds, and the host
// code's access to it. Only the two libraries that make up the host's classes (HighPoly and the
// Value-channel library) include this header; everything else reaches the state through their
// operations.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <a3d/sdk.h>

struct A3d_HostState {
    struct Slot {
        bool defined = false;
        ChildCreation definition;
        std::vector<A3d_Channel*> links;
    };
    // Where one slot's children stand in the child list: `count` entries from `first`.
    struct Span {
        std::int32_t first = 0;
        std::int32_t count = 0;
    };

    std::string name;
    ChannelType type;
    std::vector<Slot> slots;
    // The length of the child list: one position per defined ordinary slot, one per child of a
    // defined repeating slot. Kept with every change, so that room for the list is made when a
    // link or a slot is added and never when the list is read.
    std::size_t positions = 0;
    // The child list GetChild indexes (every slot in slot order, an ordinary slot taking one
    // position, null while nothing is linked there, a repeating slot one per child in link
    // order) and each slot's place in it. Laid out again from `slots` at the first look-up after
    // a change, once for any number of changes, into room the change made.
    std::vector<A3d_Channel*> children;
    std::vector<Span> spans;
    // Children destroyed while linked here. Their links stay in `slots` until the next look-up
    // or change of this channel takes them all out in one pass (Settle): a child that goes
    // costs its parent nothing then, however many children the parent has. Only compared, never
    // followed.
    std::vector<const A3d_Channel*> departed;
    // The channels that have this one linked, each with its number of links: one is found, added
    // and taken out in time that grows with the log of their number. (A tree, not a hash: the
    // field build has no compiled C++ library to find a hash's sizes in.)
    std::map<A3d_Channel*, std::size_t> parents;
    std::uint32_t timeStamp = 0;
    bool oncePerFrame = false;
    std::uint64_t lastRenderCount = ~std::uint64_t{0};
    std::int32_t creationCount = 0;
    A3d_ChannelGroup* group = nullptr;
    std::string renderCountName;
    std::vector<std::string> metaData;
    // Of a value channel: the value before the last SetFloat, and the default.
    float oldValue = 0.0f;
    float defaultValue = 0.0f;
    bool defaultSetting = false;
    // Set by Aco_FloatChannel's constructors: the channel really is a value channel, whatever its
    // type record claims (a host calls GetFloat only on one).
    bool valueChannel = false;
};

struct A3d_HostSide {
    static A3d_HostState& State(A3d_Channel& channel) { return *channel.host_; }
    static const A3d_HostState& State(const A3d_Channel& channel) { return *channel.host_; }

    // The child list as the look-ups read it, kept in the channel's own words (the host's alone)
    // so that a look-up reads the channel and the list, not the state behind the pointer first.
    // `stale`: the slots changed since the list was laid out. A stale look-up shows no children
    // and no slots, so that a look-up that finds its child reads exactly what it did before any
    // change was possible, and only one that finds nothing asks whether the list is to be laid
    // out first.
    struct Lookup {
        A3d_Channel* const* children;
        std::intptr_t childCount;
        const A3d_HostState::Span* spans;
        std::intptr_t slotCount;
        std::intptr_t stale;
    };
    static_assert(sizeof(Lookup) == sizeof(A3d_Channel::hostReserved_), "the look-up fills the channel's own words");
    static Lookup& LookupOf(A3d_Channel& channel) { return *reinterpret_cast<Lookup*>(channel.hostReserved_); }
    static const Lookup& LookupOf(const A3d_Channel& channel) {
        return *reinterpret_cast<const Lookup*>(channel.hostReserved_);
    }

    // Whether the channel has state of the host's (it has none when memory ran out as it was
    // made); every operation of a channel without it does nothing.
    static bool HasState(const A3d_Channel& channel) { return channel.host_ != nullptr; }

    // Lays the child list and the slot spans out from the slots, and the look-up over them; out
    // of memory, the look-up shows no children. Allocates nothing once every change made room
    // for the list it leads to.
    static void Publish(A3d_Channel& channel) noexcept;
    // Lays the list out if it is stale; true when it was (a look-up then tries again).
    static bool Refresh(const A3d_Channel& channel) noexcept {
        if (!LookupOf(channel).stale) return false;
        Publish(const_cast<A3d_Channel&>(channel));
        return true;
    }
    // The slots changed: the look-up shows nothing until it is laid out again, at the next
    // look-up.
    static void Changed(A3d_Channel& channel) noexcept {
        Lookup& lookup = LookupOf(channel);
        lookup.stale = 1;
        lookup.childCount = 0;
        lookup.slotCount = 0;
    }
    // Makes room for a child list of `positions` entries and `slotCount` spans, growing by
    // half again at least so that adding one at a time costs constant time on average. False
    // when memory ran out.
    static bool MakeRoom(A3d_HostState& state, std::size_t positions, std::size_t slotCount) noexcept;
    // The positions `slot` takes in the child list.
    static std::size_t PositionsOf(const A3d_HostState::Slot& slot) {
        if (!slot.defined) return 0;
        return slot.definition.childIndex == -1 ? slot.links.size() : 1;
    }
    // Takes the links of departed children out of the slots; the channel's state, settled.
    static A3d_HostState& Settled(const A3d_Channel& channel) noexcept;

    // Links `child` as the last child of `slot` (no checks) and registers the parent with it.
    // False, changing nothing, when memory ran out.
    static bool AddLink(A3d_Channel& parent, std::size_t slot, A3d_Channel* child) noexcept;
    // Takes one link of `parent` out of `child`'s parents.
    static void Unregister(A3d_Channel& child, A3d_Channel& parent) noexcept;
    // Takes the channel out of its children's parent lists and forgets its links.
    static void DetachChildren(A3d_Channel& channel) noexcept;
    // Unlinks every child of the channel; the channel stays linked to its parents.
    static void UnlinkChildren(A3d_Channel& channel) noexcept;
    // Registers the channel with every child its slots hold (a copy's links) and publishes them.
    static void LinkLikeOther(A3d_Channel& channel) noexcept;
    // Unlinks the channel from its children and its parents (destruction).
    static void UnlinkAll(A3d_Channel& channel) noexcept;
};
