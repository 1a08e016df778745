#include <cstring>

#include <a3d/sdk.h>

ChannelType::ChannelType() : typeGuid(anyTypeGuid), baseTypeGuid(anyTypeGuid), hostWords{0, 0, 0, 0, 0} {
    std::memset(typeName, 0, sizeof typeName);
}

ChildCreation::ChildCreation() { Reset(); }

void ChildCreation::Reset() {
    childType = ChannelType();
    childIndex = -1;
    hostFlagA = false;
    hostFlagB = false;
    std::memset(description, 0, sizeof description);
    spareGuid = nullGuid;
    spareInteger = 0;
    slotMode = 1;
}
