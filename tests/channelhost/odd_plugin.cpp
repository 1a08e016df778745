// A plug-in library whose type record is wrong in the way ODD_RECORD says, for the plug-in
// folder tests: 1 GetType gives null, 2 a name of 80 characters without its terminating zero,
// 3 a host type's name, 4 an empty name, 5 Harkport's type GUID under a name of its own, 6 the
// host's Text type GUID.
#include <cstring>

#include <a3d/sdk.h>

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    static ChannelType record;
#if ODD_RECORD == 1
    return nullptr;
#elif ODD_RECORD == 2
    std::memset(record.typeName, 'U', sizeof record.typeName);
#elif ODD_RECORD == 3
    std::strcpy(record.typeName, "Value");
#elif ODD_RECORD == 5
    std::strcpy(record.typeName, "Twin");
    record.typeGuid = GUID{0x8CD5C5D4, 0x1F75, 0x4CCD, {0x87, 0x42, 0x7F, 0x1B, 0x9A, 0x60, 0x51, 0x39}};
#elif ODD_RECORD == 6
    std::strcpy(record.typeName, "Posing");
    record.typeGuid = textTypeGuid;
#endif
    return &record;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() { return nullptr; }
