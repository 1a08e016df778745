#include "decoders/bundlesieve.h"

namespace {
const frame::SlotSpec slots[] = {
    {"Buffer", bufferTypeGuid, 0, 1, "IN OSC package (Buffer)"},
    {"Value", valueTypeGuid, 1, 0, "OUT budle time stamp(Value)"},
    {"Buffer", bufferTypeGuid, 2, 1, "OUT OSC Message Buffer"},
    {"Value", valueTypeGuid, 3, 2, "OUT Argsifter (Value)"},
    {"QUIBO", anyTypeGuid, 4, 0, "OUT Processing tree (Any)"},
};
}  // namespace

const frame::PluginSpec Bundlesieve::spec = frame::MakePluginSpec(
    "Bundlesieve", GUID{0x69C1AC0E, 0xD602, 0x40B9, {0xBC, 0x69, 0x6E, 0x49, 0xC6, 0x6B, 0x9E, 0x33}}, valueTypeGuid, slots);

Bundlesieve::Bundlesieve() {
    frame::ConstructValueChannel(*this, spec, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Bundlesieve::~Bundlesieve() = default;

bool Bundlesieve::SaveChannel(A3dFileSaver& saver) { return frame::SaveThroughBase(*this, saver); }
bool Bundlesieve::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) {
    return frame::LoadThroughBase(*this, loader, group);
}
void Bundlesieve::DoDependencyInit(A3d_List* list) { frame::RegisterDependencies(*this, list); }

// The evaluation is built with the OSC codec.
float Bundlesieve::GetFloat() { return currentValue; }
void Bundlesieve::Swap4(char*) {}
int Bundlesieve::Padd4(unsigned int n) { return static_cast<int>(n); }
