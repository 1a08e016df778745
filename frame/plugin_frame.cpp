/*
 * Turns a plug-in's PluginDefinition into host records and calls. FillChannelType needs no
 * channel, while ConstructValueChannel works on one and ends in DefineSlots. No state is kept
 * here: records and the instance count belong to the caller.
 */
#include "frame/plugin_frame.h"

#include <cstring>
#include <initializer_list>

#include "frame/bounded_copy.h"

namespace frame {

void FillChannelType(ChannelType& record, const PluginDefinition& definition) {
    // CuttingCopy writes only the text and its terminator, so this zeroes the rest of the field.
    std::memset(record.typeName, 0, sizeof record.typeName);
    CuttingCopy(record.typeName, sizeof record.typeName, definition.typeName);
    record.typeGuid = definition.typeGuid;
    record.baseTypeGuid = definition.baseTypeGuid;
    record.hostWords[2] = 1;
    record.hostWords[4] = 0;
}

void DefineSlots(A3d_Channel& channel, const PluginDefinition& definition) {
    ChildCreation record;
    for (std::int32_t slot = 0; slot < definition.slotCount; ++slot) {
        const SlotDefinition& s = definition.slots[slot];
        record.Reset();
        // A name or description too long for its field leaves it empty, not cut.
        BoundedCopy(record.childType.typeName, s.typeName);
        record.childType.typeGuid = s.typeGuid;
        record.childIndex = s.childIndex;
        BoundedCopy(record.description, s.description);
        record.slotMode = s.slotMode;
        channel.SetChildCreateType(record, slot);
    }
}

void ConstructValueChannel(Aco_FloatChannel& channel, const PluginDefinition& definition, const char* buildDate, bool verbose,
                           InstanceCounting counting) {
    channel.SetChannelName(definition.typeName);
    channel.infoSink(" ");
    channel.infoSink("Plug-in ", channel.GetChannelName());
    channel.infoSink(authorLine, buildDate);
    if (verbose) channel.debugSink("vebose TRUE");
    // With a null count, instanceNumber is never touched; otherwise it must be valid. A count of 0
    // makes the first instance number 1.
    if (counting.instanceCount) {
        *counting.instanceNumber = ++*counting.instanceCount;
        channel.debugSink("instance= ", *counting.instanceNumber);
    }
    channel.SetChildCreationCount(0);
    DefineSlots(channel, definition);
}

// The qualified call bypasses virtual dispatch, so an override can forward here without being
// called again.
bool SaveThroughBase(A3d_Channel& channel, A3dFileSaver& saver) { return channel.A3d_Channel::SaveChannel(saver); }

bool LoadThroughBase(A3d_Channel& channel, A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return channel.A3d_Channel::LoadChannel(loader, group);
}

void RegisterDependencies(A3d_Channel& channel, A3d_List* list) {
    // Each name from a writable copy of its own: in the reading where AddDLLDepend takes a
    // char*, the host is handed no literal it might write to.
    for (const char* dependency : {"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"}) {
        // The longest name, 27 characters, takes 28 bytes with its terminator; one of 32 or more
        // would reach the host empty.
        char name[32];
        BoundedCopy(name, dependency);
        channel.AddDLLDepend(name, list);
    }
}

}  // namespace frame
