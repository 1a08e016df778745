#pragma once
// The host's state of a channel, behind the one pointer every A3d_Channel holds, and the host
// code's access to it. Only the two libraries that make up the host's classes (HighPoly and the
// Value-channel library) include this header; everything else reaches the state through their
// operations.
#include <cstdint>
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
    // The child list GetChild indexes (every slot in slot order, an ordinary slot taking one
    // position, null while nothing is linked there, a repeating slot one per child in link
    // order) and each slot's place in it, rebuilt from `slots` whenever a link changes.
    std::vector<A3d_Channel*> children;
    std::vector<Span> spans;
    // Channels that have this one linked, once per link.
    std::vector<A3d_Channel*> parents;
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
    struct Lookup {
        A3d_Channel* const* children;
        std::intptr_t childCount;
        const A3d_HostState::Span* spans;
        std::intptr_t slotCount;
        void* unused;
    };
    static_assert(sizeof(Lookup) == sizeof(A3d_Channel::hostReserved_), "the look-up fills the channel's own words");
    static Lookup& LookupOf(A3d_Channel& channel) { return *reinterpret_cast<Lookup*>(channel.hostReserved_); }
    static const Lookup& LookupOf(const A3d_Channel& channel) {
        return *reinterpret_cast<const Lookup*>(channel.hostReserved_);
    }

    // Whether the channel has state of the host's (it has none when memory ran out as it was
    // made); every operation of a channel without it does nothing.
    static bool HasState(const A3d_Channel& channel) { return channel.host_ != nullptr; }

    // Rebuilds the child list and the slot spans from the slots, and the look-up over them; out
    // of memory, the look-up shows no children.
    static void Publish(A3d_Channel& channel) noexcept;

    // Links `child` as the last child of `slot` (no checks) and registers the parent with it.
    // False, changing nothing, when memory ran out.
    static bool AddLink(A3d_Channel& parent, std::size_t slot, A3d_Channel* child) noexcept;
    // Takes the channel out of its children's parent lists and forgets its links (no Publish).
    static void DetachChildren(A3d_Channel& channel) noexcept;
    // Unlinks every child of the channel; the channel stays linked to its parents.
    static void UnlinkChildren(A3d_Channel& channel) noexcept;
    // Registers the channel with every child its slots hold (a copy's links) and publishes them.
    static void LinkLikeOther(A3d_Channel& channel) noexcept;
    // Unlinks the channel from its children and its parents (destruction).
    static void UnlinkAll(A3d_Channel& channel) noexcept;
};
