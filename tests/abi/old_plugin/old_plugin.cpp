// A plug-in as it was built against the last release's SDK (tests/abi/baseline/include): its
// binary must keep loading and running in the host of any later minor version. It doubles its
// first Value child into its second, checks its input through the checked cast, and writes a line
// on a sink at construction.
#include <cstring>
#include <new>

#include <a3d/sdk.h>

namespace {

constexpr GUID oldTypeGuid{0x4B0C6A0E, 0x8F5D, 0x4C1B, {0x9A, 0x2E, 0x61, 0x73, 0x0D, 0x5E, 0x11, 0x27}};
ChannelType typeRecord;

void CopyText(char* field, std::size_t size, const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

class A3D_PLUGIN_API OldPlugin : public Aco_FloatChannel {
public:
    OldPlugin();
    float GetFloat() noexcept override;
};

OldPlugin::OldPlugin() {
    SetChannelName("OldPlugin");
    infoSink("OldPlugin built against SDK ", static_cast<int32_t>(A3D_SDK_VERSION));
    SetChildCreationCount(0);
    const char* descriptions[] = {"IN value", "OUT value doubled"};
    for (int32_t slot = 0; slot < 2; ++slot) {
        ChildCreation definition;
        CopyText(definition.childType.typeName, sizeof definition.childType.typeName, "Value");
        definition.childType.typeGuid = valueTypeGuid;
        definition.childIndex = slot;
        CopyText(definition.description, sizeof definition.description, descriptions[slot]);
        SetChildCreateType(definition, slot);
    }
}

float OldPlugin::GetFloat() noexcept {
    Aco_FloatChannel* input = A3d_As<Aco_FloatChannel>(GetChild(0));
    const float doubled = 2.0f * (input ? input->GetFloat() : 0.0f);
    if (Aco_FloatChannel* output = A3d_As<Aco_FloatChannel>(GetChild(1))) output->SetFloat(doubled);
    return currentValue = doubled;
}

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    std::memset(typeRecord.typeName, 0, sizeof typeRecord.typeName);
    CopyText(typeRecord.typeName, sizeof typeRecord.typeName, "OldPlugin");
    typeRecord.typeGuid = oldTypeGuid;
    typeRecord.baseTypeGuid = valueTypeGuid;
    typeRecord.hostWords[2] = 1;
    typeRecord.hostWords[4] = 0;
    return &typeRecord;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() {
    try {
        return new (std::nothrow) OldPlugin();
    } catch (...) {
        return nullptr;
    }
}
