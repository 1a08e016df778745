#pragma once
// The layout of the host-facing records and base classes, as a host built elsewhere sees it:
// the one place these figures are written down for the tests. Update them here when the host
// interface's documentation gives them.
#include <cstddef>

namespace host_layout {

struct Field {
    const char* name;
    std::size_t offset;
};

// GUID: the standard 16-byte structure.
inline constexpr std::size_t guidSize = 16;
inline constexpr Field guidFields[] = {{"Data1", 0}, {"Data2", 4}, {"Data3", 6}, {"Data4", 8}};

// ChannelType: name, two GUIDs, five host words.
inline constexpr std::size_t channelTypeSize = 132;
inline constexpr Field channelTypeFields[] = {
    {"typeName", 0}, {"typeGuid", 80}, {"baseTypeGuid", 96}, {"hostWords", 112}};

// ChildCreation, the same on every build.
inline constexpr std::size_t childCreationSize = 264;
inline constexpr Field childCreationFields[] = {
    {"childType", 0},     {"childIndex", 132}, {"hostFlagA", 136},    {"hostFlagB", 137},
    {"description", 138}, {"spareGuid", 240},  {"spareInteger", 256}, {"slotMode", 260}};

// The host base classes: the virtual table pointer, the three sinks and what is the host's alone;
// Aco_FloatChannel adds the current value. Their size is where a plug-in's own fields begin, and the current value is a field the
// value channels write directly, so both are part of what a plug-in and the host must agree
// on. The figures are those the SDK documents for 32-bit Windows, the same with either compiler;
// a 64-bit build (Linux) has 8-byte pointers and its own.
inline constexpr bool narrow = sizeof(void*) == 4;
inline constexpr std::size_t channelSize = narrow ? 40 : 72;
inline constexpr std::size_t floatChannelSize = narrow ? 44 : 80;
inline constexpr std::size_t currentValueOffset = narrow ? 40 : 72;
inline constexpr Field channelFields[] = {
    {"debugSink", narrow ? 4u : 8u}, {"infoSink", narrow ? 8u : 12u}, {"warningSink", narrow ? 12u : 16u}};
// A plug-in's first own field, behind Aco_FloatChannel (64-bit builds place it in the tail
// padding) and behind A3d_Channel.
inline constexpr std::size_t valuePluginFieldOffset = narrow ? 44 : 76;
inline constexpr std::size_t channelPluginFieldOffset = narrow ? 40 : 72;

// The virtual operations of the host base, in the host's slot order: A3d_Channel's, then those
// Aco_FloatChannel appends. The destructor takes one slot.
inline constexpr const char* channelSlots[] = {
    "destructor",
    "CallChannel",
    "OneTimeInitialize",
    "DoEvent",
    "GetChannelType",
    "SaveChannel",
    "LoadChannel",
    "SetChannelInterfaceType",
    "GetChannelFromChannel",
    "GetTimeStamp",
    "SetTimeStamp",
    "DoDependencyInit",
    "CheckIndexNrRemoval",
    "GetInternalChild",
    "CheckPublicChannelInstanceRemoval",
    "AddMetaData",
    "SetChannelGroup",
    "GetFeedbackClass",
    "SetContextRenderCountName",
    "GetContextRenderCountName",
};
inline constexpr const char* floatChannelSlots[] = {
    "GetFloat",        "GetOldFloat",        "SetFloat", "GetDefaultFloat", "SetDefaultFloat",
    "GetDefaultFloatSetting", "SetDefaultFloatSetting",
};

}  // namespace host_layout
