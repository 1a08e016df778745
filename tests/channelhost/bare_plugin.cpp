// A plug-in that works but does not export its class whole: every member is defined in the class
// and built hidden, so its library exports GetType and InitDLL alone. Its one slot is described in
// Latin-1, as an older plug-in may be.
#include <cstring>
#include <new>

#include <a3d/sdk.h>

namespace {
ChannelType record;
}

class Bare : public Aco_FloatChannel {
public:
    Bare() {
        SetChannelName("Bare");
        ChildCreation slot;
        std::strcpy(slot.childType.typeName, "Value");
        slot.childType.typeGuid = valueTypeGuid;
        slot.childIndex = 0;
        std::strcpy(slot.description, "IN temperature in \xB0" "C");
        SetChildCreationCount(1);
        SetChildCreateType(slot, 0);
    }
    float GetFloat() noexcept override { return currentValue = 1.0f; }
};

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    std::memset(record.typeName, 0, sizeof record.typeName);
    std::strcpy(record.typeName, "Bare");
    record.typeGuid = GUID{0x3E5F0B24, 0x77A1, 0x4D09, {0xB6, 0x2C, 0x90, 0x1E, 0x4F, 0x83, 0x6A, 0x5D}};
    record.baseTypeGuid = valueTypeGuid;
    record.hostWords[2] = 1;
    return &record;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() { return new (std::nothrow) Bare(); }
