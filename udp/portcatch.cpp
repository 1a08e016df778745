#include "udp/portcatch.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Text", textTypeGuid, 0, 1, "IN local IP address"},
    {"Value", valueTypeGuid, 1, 1, "IN local port"},
    {"Value", valueTypeGuid, 2, 1, "IN interpretation decodeMode (value)"},
    {"Text", textTypeGuid, 3, 0, "OUT data (text)"},
    {"Value", valueTypeGuid, 4, 0, "OUT data (value)"},
    {"Value Vector", vectorTypeGuid, 5, 0, "OUT data (vector)"},
    {"Matrix", matrixTypeGuid, 6, 0, "OUT data (matrix)"},
    {"Buffer", bufferTypeGuid, 7, 0, "OUT bufffer"},
    {"Text", textTypeGuid, 8, 0, "OUT sender IP address (text)"},
    {"Value", valueTypeGuid, 9, 0, "OUT sender port (value)"},
};
}  // namespace

const frame::PluginSpec Portcatch::spec = frame::MakePluginSpec(
    "Portcatch", GUID{0x540F1B17, 0xC43A, 0x49A5, {0x9E, 0x0B, 0xA3, 0x40, 0xD7, 0x56, 0x26, 0x4B}}, valueTypeGuid, slots);

Portcatch::Portcatch() {
    frame::ConstructValueChannel(*this, spec, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Portcatch::~Portcatch() { debugSink("Portcatch: destructor call ..."); }

bool Portcatch::SaveChannel(A3dFileSaver& saver) { return frame::SaveThroughBase(*this, saver); }
bool Portcatch::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Portcatch::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }

// The evaluation is built on the receive endpoint.
float Portcatch::GetFloat() { return currentValue; }
