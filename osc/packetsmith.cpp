#include "osc/packetsmith.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Buffer", bufferTypeGuid, 0, 0, "OUT OSC message (Buffer)"},
    {"Text", textTypeGuid, 1, 1, "IN OSC Address Pattern"},
    {"WOZU?", anyTypeGuid, -1, 1, "IN OSC argument (any type)"},
    {"Text", textTypeGuid, 3, 1, "OUT OSC Type Tag (optional, Value)"},
};
}  // namespace

const frame::PluginSpec Packetsmith::spec = frame::MakePluginSpec(
    "Packetsmith", GUID{0x19686054, 0x24D9, 0x4BE2, {0xA2, 0xB0, 0xE4, 0xB2, 0x4F, 0xD7, 0x34, 0x61}}, valueTypeGuid, slots);

Packetsmith::Packetsmith() { frame::ConstructValueChannel(*this, spec, __DATE__, verbose, {nullptr, nullptr}); }

Packetsmith::~Packetsmith() = default;

bool Packetsmith::SaveChannel(A3dFileSaver& saver) { return frame::SaveThroughBase(*this, saver); }
bool Packetsmith::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Packetsmith::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }

// The evaluation is built with the OSC codec.
float Packetsmith::GetFloat() { return currentValue; }

int Packetsmith::GetChildTypeIndex(int) { return -2; }
