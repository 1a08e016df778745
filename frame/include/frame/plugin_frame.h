#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/plugin_definition.h"

// What every plug-in shares: its type record, its slots, its banner and counting at
// construction, persistence through the host base, and its run-time dependencies.
namespace frame {

// Fills `record` as GetType does: zero-filled name cut to 79 characters, both GUIDs, the third
// host word 1 and the fifth 0 (the others keep what the record's constructor put there).
void FillChannelType(ChannelType& record, const PluginDefinition& definition);

// Defines every slot of `definition`, slot 0 first, each from a freshly reset record.
void DefineSlots(A3d_Channel& channel, const PluginDefinition& definition);

// The author line of the banner; the build date follows it.
inline constexpr const char* authorLine = "OSC/UDP channel toolkit by the channelhost developers, built ";

// How a value channel counts its instances. A library without a count passes none.
struct InstanceCounting {
    std::int32_t* instanceCount;   // the library's count of constructions
    std::int32_t* instanceNumber;  // where this instance's number goes
};

// The construction sequence of a value channel, up to and including its slots: name, banner
// on infoSink with `buildDate` (the compiler's date form), "vebose TRUE" when `verbose`, the
// instance number and its line, SetChildCreationCount(0) and the slots.
void ConstructValueChannel(Aco_FloatChannel& channel, const PluginDefinition& definition, const char* buildDate, bool verbose,
                           InstanceCounting counting);

// Persistence through A3d_Channel's own implementation; nothing of the plug-in's own is saved.
bool SaveThroughBase(A3d_Channel& channel, A3dFileSaver& saver);
bool LoadThroughBase(A3d_Channel& channel, A3dFileLoader& loader, A3d_ChannelGroup* group);

// Registers the four run-time libraries of the field build, in their order.
void RegisterDependencies(A3d_Channel& channel, A3d_List* list);

}  // namespace frame
