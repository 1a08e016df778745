#pragma once
// The two entry points of a test plug-in of one value channel type, built against the SDK
// alone: GetType fills the library's record as every plug-in's does (the name zero-filled to its
// 80 characters, the Value type as its base, the third host word 1), InitDLL makes one channel.
//
//   A3D_TEST_VALUE_PLUGIN(Wideslot, "Wideslot", {0x6C1D2E7A, 0x41B3, 0x4F8E, {0x9A, ...}})
#include <cstring>
#include <new>

#include <a3d/sdk.h>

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
