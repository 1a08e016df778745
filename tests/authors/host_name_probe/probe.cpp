// A plug-in that reaches past the SDK for a name of the host's own: it must not link against the
// host's libraries, nor load in the host when it was linked without the kit's check.
#include <cstring>
#include <new>

#include <a3d/sdk.h>

namespace host {
void AdvanceRenderCount();  // the host's own, declared here by hand
}

namespace {
ChannelType typeRecord;
}

class A3D_PLUGIN_API Reacher : public Aco_FloatChannel {
public:
    Reacher();
    Reacher(const Reacher& other);
    Reacher& operator=(const Reacher& other);
    ~Reacher() override;
    float GetFloat() noexcept override;
};

Reacher::Reacher() { SetChannelName("Reacher"); }
Reacher::Reacher(const Reacher& other) = default;
Reacher& Reacher::operator=(const Reacher& other) = default;
Reacher::~Reacher() = default;

float Reacher::GetFloat() noexcept {
    host::AdvanceRenderCount();
    return currentValue;
}

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    std::memset(typeRecord.typeName, 0, sizeof typeRecord.typeName);
    std::strcpy(typeRecord.typeName, "Reacher");
    typeRecord.typeGuid = GUID{0x6F1D2A90, 0x33C4, 0x4B7E, {0x9D, 0x05, 0x1E, 0x88, 0x42, 0xC7, 0x5A, 0x13}};
    typeRecord.baseTypeGuid = valueTypeGuid;
    typeRecord.hostWords[2] = 1;
    return &typeRecord;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() { return new (std::nothrow) Reacher(); }
