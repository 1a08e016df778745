/*
 * A default channel type has the any-type GUIDs and a zeroed name.
 */
#include <cstring>

#include <a3d/sdk.h>

ChannelType::ChannelType() noexcept : typeGuid(anyTypeGuid), baseTypeGuid(anyTypeGuid), hostWords{0, 0, 0, 0, 0} {
    std::memset(typeName, 0, sizeof typeName);
}
