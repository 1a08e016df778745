#pragma once
#include <cstdint>

#include <a3d/sdk.h>

namespace frame {

// One child slot as a plug-in defines it.
struct SlotDefinition {
    const char* typeName;
    GUID typeGuid;
    std::int32_t childIndex;  // the slot number, or -1 for a repeating slot
    std::int32_t slotMode;
    const char* description;
};

// What the frame needs to know of a plug-in: its type and its slots, in slot order.
struct PluginDefinition {
    const char* typeName;
    GUID typeGuid;
    GUID baseTypeGuid;
    const SlotDefinition* slots;
    std::int32_t slotCount;
};

template <std::int32_t N>
constexpr PluginDefinition MakePluginDefinition(const char* typeName, GUID typeGuid, GUID baseTypeGuid, const SlotDefinition (&slots)[N]) {
    return PluginDefinition{typeName, typeGuid, baseTypeGuid, slots, N};
}

}  // namespace frame
