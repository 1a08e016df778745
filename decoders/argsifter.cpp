#include "decoders/argsifter.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Buffer", bufferTypeGuid, 0, 2, "IN OSC Message (Buffer)"},
    {"Text", textTypeGuid, 1, 1, "OUT OSC Address Pattern (Text)"},
    {"Text", textTypeGuid, -1, 1, "OUT OSC Argument (Text)"},
    {"Value", valueTypeGuid, -1, 0, "OUT OSC Argument (Value)"},
    {"Text", textTypeGuid, 4, 1, "OUT OSC Type Tag (optional, Value)"},
};
}  // namespace

const frame::PluginSpec Argsifter::spec = frame::MakePluginSpec(
    "Argsifter", GUID{0xD14EE876, 0x1A64, 0x4C3C, {0x94, 0xB6, 0xD8, 0xC9, 0x30, 0x24, 0xC6, 0x04}}, valueTypeGuid, slots);

Argsifter::Argsifter() {
    frame::ConstructValueChannel(*this, spec, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Argsifter::~Argsifter() = default;

bool Argsifter::SaveChannel(A3dFileSaver& saver) { return frame::SaveThroughBase(*this, saver); }
bool Argsifter::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Argsifter::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }

// The evaluation is built with the OSC codec.
float Argsifter::GetFloat() { return currentValue; }
int Argsifter::DecodeMessage(unsigned int, unsigned int, unsigned int) { return 0; }
void Argsifter::Swap4(char*) {}
int Argsifter::Padd4(unsigned int n) { return static_cast<int>(n); }
