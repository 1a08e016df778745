#include "udp/harkport.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Text", textTypeGuid, 0, 1, "IN local IP address"},
    {"Value", valueTypeGuid, 1, 1, "IN local port"},
    {"Value", valueTypeGuid, 2, 1, "IN decodeMode (value)"},
    {"Text", textTypeGuid, 3, 0, "OUT Argument (Text)"},
    {"Value", valueTypeGuid, 4, 0, "OUT Argument (Value)"},
    {"Value Vector", vectorTypeGuid, 5, 0, "OUT Argument (Vector)"},
    {"Matrix", matrixTypeGuid, 6, 0, "OUT Argument (matrix)"},
    {"Text", textTypeGuid, 7, 0, "OUT OSC Address Pattern (Text)"},
    {"Text", textTypeGuid, 8, 0, "OUT sender IP address (text)"},
    {"Value", valueTypeGuid, 9, 0, "OUT sender port (value)"},
};
}  // namespace

const frame::PluginSpec Harkport::spec = frame::MakePluginSpec(
    "Harkport", GUID{0x8CD5C5D4, 0x1F75, 0x4CCD, {0x87, 0x42, 0x7F, 0x1B, 0x9A, 0x60, 0x51, 0x39}}, valueTypeGuid, slots);

Harkport::Harkport() {
    frame::ConstructValueChannel(*this, spec, __DATE__, verbose, {&instanceCount, &instanceNumber});
    if (verbose) debugSink("Harkport constructor end ...");
}

Harkport::~Harkport() {
    debugSink("Harkport: destructor call ...");
    --instanceCount;
}

bool Harkport::SaveChannel(A3dFileSaver& saver) { return frame::SaveThroughBase(*this, saver); }
bool Harkport::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Harkport::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }

// The evaluation is built on the receive endpoint.
float Harkport::GetFloat() { return currentValue; }
