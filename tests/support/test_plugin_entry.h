#pragma once
// What a test plug-in of one value channel type, built against the SDK alone, shares with the
// others: its two entry points (GetType fills the library's record as every plug-in's does, the
// name zero-filled to its 80 characters, the Value type as its base, the third host word 1;
// InitDLL makes one channel), and the definition of an ordinary Value slot.
//
//   A3D_TEST_VALUE_PLUGIN(Wideslot, "Wideslot", {0x6C1D2E7A, 0x41B3, 0x4F8E, {0x9A, ...}})
#include <cstring>
#include <new>

#include <a3d/sdk.h>

// Defines `slot` of `channel` as an ordinary slot that takes a Value, described by `description`
// (at most 99 characters), as a plug-in's constructor does.
inline void DefineValueSlot(A3d_Channel& channel, int32_t slot, const char* description) {
    ChildCreation definition;
    std::strcpy(definition.childType.typeName, "Value");
    definition.childType.typeGuid = valueTypeGuid;
    definition.childIndex = slot;
    std::strncpy(definition.description, description, sizeof definition.description - 1);
    channel.SetChildCreateType(definition, slot);
}

#define A3D_TEST_VALUE_PLUGIN(ChannelClass, typeNameText, ...)                                      \
    namespace {                                                                                     \
    ChannelType testPluginRecord;                                                                   \
    }                                                                                               \
    extern "C" A3D_PLUGIN_API ChannelType* GetType() {                                              \
        std::memset(testPluginRecord.typeName, 0, sizeof testPluginRecord.typeName);                \
        std::strncpy(testPluginRecord.typeName, typeNameText, sizeof testPluginRecord.typeName - 1); \
        testPluginRecord.typeGuid = GUID __VA_ARGS__;                                               \
        testPluginRecord.baseTypeGuid = valueTypeGuid;                                              \
        testPluginRecord.hostWords[2] = 1;                                                          \
        return &testPluginRecord;                                                                   \
    }                                                                                               \
    extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() { return new (std::nothrow) ChannelClass(); }
