#include "udp/portfling.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Text", textTypeGuid, 0, 1, "IN remote IP address"},
    {"Value", valueTypeGuid, 1, 1, "IN remote port"},
    {"Value", valueTypeGuid, 2, 1, "IN interpretation encodeMode (value)"},
    {"Text", textTypeGuid, 3, 1, "IN data (text)"},
    {"Value", valueTypeGuid, 4, 1, "IN data (value)"},
    {"Value Vector", vectorTypeGuid, 5, 1, "IN data (vector)"},
    {"Matrix", matrixTypeGuid, 6, 1, "IN  data (matrix)"},
    {"Buffer", bufferTypeGuid, 7, 1, "IN buffer"},
};
}  // namespace

const frame::PluginSpec Portfling::spec = frame::MakePluginSpec(
    "Portfling", GUID{0x790686C7, 0x9046, 0x42B5, {0x91, 0xE9, 0xB6, 0x19, 0x8E, 0x9A, 0x54, 0x8A}}, valueTypeGuid, slots);

Portfling::Portfling() {
    frame::ConstructValueChannel(*this, spec, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Portfling::~Portfling() { debugSink("Portfling: destructor call ..."); }

bool Portfling::SaveChannel(A3dFileSaver& saver) { return frame::SaveThroughBase(*this, saver); }
bool Portfling::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Portfling::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }

// The evaluation is built on the socket layer.
float Portfling::GetFloat() { return currentValue; }
