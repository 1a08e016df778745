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

// ChildCreation, on 32-bit Windows.
inline constexpr std::size_t childCreationSize = 264;
inline constexpr Field childCreationFields[] = {
    {"childType", 0},     {"childIndex", 132}, {"hostFlagA", 136},    {"hostFlagB", 137},
    {"description", 138}, {"spareGuid", 240},  {"spareInteger", 256}, {"slotMode", 260}};

// The host base classes. Their size is where a plug-in's own fields begin, and the current
// value is a field the value channels write directly, so both are part of what a plug-in and
// the host must agree on. Today the host base holds C++ library types, so the figures depend on
// the C++ library that built it; both are given until the host's interface fixes one layout.
#if defined(_MSC_VER)
// MSVC C++ ABI with libc++ (the field build).
inline constexpr std::size_t channelSize = 256;
inline constexpr std::size_t floatChannelSize = 272;
inline constexpr std::size_t currentValueOffset = 256;
#else
// GCC's C++ ABI with libstdc++ (MinGW-w64, 32-bit).
inline constexpr std::size_t channelSize = 272;
inline constexpr std::size_t floatChannelSize = 288;
inline constexpr std::size_t currentValueOffset = 272;
#endif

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
