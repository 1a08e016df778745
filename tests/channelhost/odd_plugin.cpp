// A plug-in library that is wrong in the way ODD_RECORD says, for the plug-in folder tests:
// 1 GetType gives null, 2 a name of 80 characters without its terminating zero, 3 a host type's
// name, 4 an empty name, 5 Harkport's type GUID under a name of its own, 6 the host's Text type
// GUID, 7 GetType throws, 8 InitDLL throws, 9 GetType gives an address that is no record of its,
// 10 a value channel claiming the Texture base, 11 a channel on A3d_Channel claiming the Value
// base (a host would call GetFloat, which its class has not), 12 a value channel whose slots
// have a gap (0, 2) and a slot whose childIndex is neither its number nor -1, and which says
// when the host initializes it.
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include <a3d/sdk.h>

namespace {
ChannelType record;

class Plain : public A3d_Channel {};
class Valued : public Aco_FloatChannel {};

class Gappy : public Aco_FloatChannel {
public:
    Gappy() {
        SetChannelName("Gappy");
        ChildCreation slot;
        for (int32_t number : {0, 2, 3}) {
            slot.Reset();
            std::strcpy(slot.childType.typeName, "Value");
            slot.childType.typeGuid = valueTypeGuid;
            slot.childIndex = number == 3 ? 7 : number;
            std::strcpy(slot.description, "IN a value");
            SetChildCreateType(slot, number);
        }
    }
    void OneTimeInitialize() noexcept override { debugSink("Gappy: one-time initialization"); }
    float GetFloat() noexcept override {
        debugSink("Gappy: evaluated");
        return 0.0f;
    }
};
}  // namespace

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
#if ODD_RECORD == 1
    return nullptr;
#elif ODD_RECORD == 2
    std::memset(record.typeName, 'U', sizeof record.typeName);
#elif ODD_RECORD == 3
    std::strcpy(record.typeName, "Value");
#elif ODD_RECORD == 4
    // the record as its constructor made it: an empty name
#elif ODD_RECORD == 5
    std::strcpy(record.typeName, "Twin");
    record.typeGuid = GUID{0x8CD5C5D4, 0x1F75, 0x4CCD, {0x87, 0x42, 0x7F, 0x1B, 0x9A, 0x60, 0x51, 0x39}};
#elif ODD_RECORD == 6
    std::strcpy(record.typeName, "Posing");
    record.typeGuid = textTypeGuid;
#elif ODD_RECORD == 7
    throw std::runtime_error("no type today");
#elif ODD_RECORD == 9
    return reinterpret_cast<ChannelType*>(static_cast<std::uintptr_t>(0x10));
#else
    std::strcpy(record.typeName, ODD_RECORD == 8 ? "Thrower" : ODD_RECORD == 10 ? "Painter" : ODD_RECORD == 12 ? "Gappy" : "Pretender");
    record.typeGuid = GUID{0x4A1E0C2B, 0x6D3F, 0x4E80, {0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, ODD_RECORD}};
    record.baseTypeGuid = ODD_RECORD == 10 ? textureTypeGuid : valueTypeGuid;
#endif
    return &record;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() {
#if ODD_RECORD == 8
    throw std::runtime_error("no channel today");
#elif ODD_RECORD == 10
    return new (std::nothrow) Valued();
#elif ODD_RECORD == 11
    return new (std::nothrow) Plain();
#elif ODD_RECORD == 12
    return new (std::nothrow) Gappy();
#else
    return nullptr;
#endif
}
