#include "texture/dotdabber.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Texture", textureTypeGuid, 0, 1, "Target Texture"},
    {"Value", valueTypeGuid, 1, 1, "row"},
    {"Value", valueTypeGuid, 2, 1, "col"},
    {"Value", valueTypeGuid, 3, 1, "R"},
    {"Value", valueTypeGuid, 4, 1, "G"},
    {"Value", valueTypeGuid, 5, 1, "B"},
    {"Value", valueTypeGuid, 6, 1, "A"},
};
constexpr GUID dotdabberGuid{0x5A36BDD9, 0x07F7, 0x48D7, {0xBD, 0x52, 0x40, 0x02, 0x1B, 0xB9, 0x42, 0x50}};
}  // namespace

const frame::PluginSpec Dotdabber::spec = frame::MakePluginSpec("Dotdabber", dotdabberGuid, dotdabberGuid, slots);

Dotdabber::Dotdabber() {
    debugSink(" ");
    debugSink("Dotdabber pixel writer, version 20110530");
    debugSink("optimal for small maps and for loops");
    SetChannelName("Dotdabber");
    SetChildCreationCount(0);
    frame::DefineSlots(*this, spec);
    initialPending = true;
}

Dotdabber::~Dotdabber() = default;

// The evaluation is built with the texture writer.
void Dotdabber::CallChannel() {}

bool Dotdabber::SaveChannel(A3dFileSaver& saver) {
    debugSink("Dotdabber: SaveChannel called");
    return frame::SaveThroughBase(*this, saver);
}
bool Dotdabber::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Dotdabber::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }
