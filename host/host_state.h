#pragma once
// The host's state of a channel, behind the one pointer every A3d_Channel holds, and the host
// code's access to it and to the channel's published layout. Only the host library's own
// sources include this header.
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

    std::string name;
    ChannelType type;
    std::vector<Slot> slots;
    // What the channel's A3d_ChannelLayout points into.
    std::vector<A3d_Channel*> children;
    std::vector<A3d_SlotSpan> spans;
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
};

struct A3d_HostSide {
    static A3d_HostState& State(A3d_Channel& channel) { return *channel.host_; }
    static const A3d_HostState& State(const A3d_Channel& channel) { return *channel.host_; }
    static void AddInterface(A3d_Channel& channel, A3d_Interface which) { channel.layout_.interfaces |= which; }
    static std::uint32_t Interfaces(const A3d_Channel& channel) { return channel.layout_.interfaces; }

    // Rebuilds the child list and the slot spans from the slots, and points the layout at them.
    static void Publish(A3d_Channel& channel);

    // Links `child` as the last child of `slot` (no checks) and registers the parent with it.
    static void AddLink(A3d_Channel& parent, std::size_t slot, A3d_Channel* child);
    // Unlinks every child of the channel; the channel stays linked to its parents.
    static void UnlinkChildren(A3d_Channel& channel);
    // A copy's links: the same children as `other`, each told of its new parent.
    static void CopyLinksFrom(A3d_Channel& channel, const A3d_Channel& other);
    // Unlinks the channel from its children and its parents (destruction).
    static void UnlinkAll(A3d_Channel& channel);
};
