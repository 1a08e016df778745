// A plug-in library whose type record is wrong in the way ODD_RECORD says, for the plug-in
// folder tests: 1 GetType gives null, 2 a name of 80 characters without its terminating zero,
// 3 a host type's name, 4 an empty name.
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
#endif
    return &record;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() { return nullptr; }
