// The layout the SDK documents for the records and the host base classes: what a plug-in built
// by one compiler and a host built by another must agree on. The figures for 32-bit Windows are
// the ones the SDK headers give; a 64-bit build has pointers of 8 bytes and its own figures.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include <a3d/sdk.h>

#include "host/data_channels.h"

namespace {

constexpr bool narrow = sizeof(void*) == 4;

// The distance of a member from the start of its object, for classes with virtual operations
// (where offsetof is not defined).
template <typename Object, typename Member>
std::ptrdiff_t OffsetIn(const Object& object, const Member& member) {
    return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object);
}

// A plug-in's own field, right behind the host base.
struct ValuePlugin : Aco_FloatChannel {
    std::int32_t first = 0;
};
struct ChannelPlugin : A3d_Channel {
    std::int32_t first = 0;
};

TEST(SdkLayout, RecordsHaveTheirDocumentedOffsets) {
    EXPECT_EQ(sizeof(ChannelType), 132u);
    EXPECT_EQ(offsetof(ChannelType, typeName), 0u);
    EXPECT_EQ(offsetof(ChannelType, typeGuid), 80u);
    EXPECT_EQ(offsetof(ChannelType, baseTypeGuid), 96u);
    EXPECT_EQ(offsetof(ChannelType, hostWords), 112u);

    EXPECT_EQ(sizeof(ChildCreation), 264u);
    EXPECT_EQ(offsetof(ChildCreation, childType), 0u);
    EXPECT_EQ(offsetof(ChildCreation, childIndex), 132u);
    EXPECT_EQ(offsetof(ChildCreation, hostFlagA), 136u);
    EXPECT_EQ(offsetof(ChildCreation, hostFlagB), 137u);
    EXPECT_EQ(offsetof(ChildCreation, description), 138u);
    EXPECT_EQ(offsetof(ChildCreation, spareGuid), 240u);
    EXPECT_EQ(offsetof(ChildCreation, spareInteger), 256u);
    EXPECT_EQ(offsetof(ChildCreation, slotMode), 260u);

    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(offsetof(GUID, Data2), 4u);
    EXPECT_EQ(offsetof(GUID, Data3), 6u);
    EXPECT_EQ(offsetof(GUID, Data4), 8u);
}

TEST(SdkLayout, HostBasesHaveTheirDocumentedSizesAndSinkOffsets) {
    host::ValueChannel value;
    const std::ptrdiff_t pointer = static_cast<std::ptrdiff_t>(sizeof(void*));
    // The sinks follow the virtual table pointer.
    EXPECT_EQ(OffsetIn(value, value.debugSink), pointer);
    EXPECT_EQ(OffsetIn(value, value.infoSink), pointer + 4);
    EXPECT_EQ(OffsetIn(value, value.warningSink), pointer + 8);
    EXPECT_EQ(sizeof(A3d_ChannelLayout), narrow ? 20u : 32u);
    EXPECT_EQ(sizeof(A3d_Channel), narrow ? 40u : 64u);
    EXPECT_EQ(sizeof(Aco_FloatChannel), narrow ? 44u : 72u);

    // A derived class's own fields begin right behind the base.
    ValuePlugin valuePlugin;
    EXPECT_EQ(OffsetIn(valuePlugin, valuePlugin.first), narrow ? 44 : 68);
    ChannelPlugin channelPlugin;
    EXPECT_EQ(OffsetIn(channelPlugin, channelPlugin.first), narrow ? 40 : 64);
}

}  // namespace
