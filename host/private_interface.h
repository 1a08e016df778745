#pragma once
// What the host's own programs (channelhost, the tests) need of HighPoly beyond the SDK: linking
// children, the slot definitions, the forced once-per-frame setting, the frame counter and where
// the sinks' lines go. It is reached through one entry, A3dHostPrivateInterface, which a plug-in
// cannot link: on Linux it carries a hidden symbol version that only a reference naming that
// version binds to (host/channel_ops.cpp has the one), so the host library offers a plug-in's
// linker the SDK's names alone. Windows DLLs export it by name.
#include <cstdint>

#include <a3d/sdk.h>

namespace host {

// Result of linking a child into a slot. OutOfMemory: the host could not keep the link (or a
// channel in it was made without the host's state when memory ran out).
enum class LinkResult { Linked, NoSuchSlot, TypeNotAccepted, SlotOccupied, NullChild, OutOfMemory };

// One line as the sink hands it on: the text, and its second part already formatted (a second
// text as it is, an integer in decimal, a float in its shortest round-trip form). `second` is
// empty for a line of one text. Both texts live only for the duration of the handler call.
struct DebugLine {
    SinkLevel level;
    const char* text;
    const char* second;
};

// Receives every line of every sink. Must not keep the pointers of `line` beyond the call.
using DebugMessageHandler = void (*)(void* context, const DebugLine& line);

// The operations, as host/channel_ops.h and host/sinks.h describe them. Plain function pointers
// and plain types, so that the table means the same to every compiler.
struct PrivateInterface {
    // sizeof(PrivateInterface) as the library was built: a program built against another
    // table refuses to run rather than call the wrong entry.
    std::uint32_t size;
    LinkResult (*linkChild)(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child);
    void (*clearSlot)(A3d_Channel& parent, std::int32_t slot);
    std::int32_t (*slotCount)(const A3d_Channel& channel);
    const ChildCreation* (*slotDefinition)(const A3d_Channel& channel, std::int32_t slot);
    std::int32_t (*linkCount)(const A3d_Channel& channel, std::int32_t slot);
    void (*setOncePerFrame)(A3d_Channel& channel, bool on);
    std::int32_t (*metaDataCount)(const A3d_Channel& channel);
    const char* (*metaDataAt)(const A3d_Channel& channel, std::int32_t index);
    void (*advanceRenderCount)();
    std::uint64_t (*currentRenderCount)();
    void (*setDebugMessageHandler)(DebugMessageHandler handler, void* context, DebugMessageHandler* previous,
                                   void** previousContext);
    // Whether the channel was made by Aco_FloatChannel's constructor (a value channel).
    bool (*isValueChannel)(const A3d_Channel& channel);
};

// The symbol version node of the entry, which only the host's own programs may need.
constexpr const char* privateVersionNode = "HIGHPOLY_PRIVATE";

}  // namespace host
