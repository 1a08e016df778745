// The size and field offsets of the records and base classes that cross between the host and a
// plug-in, against the figures of host_layout.h. Built in every build: Linux, and both Windows
// builds, whose figures must agree.
#include <cstddef>
#include <cstring>

#include <a3d/sdk.h>

#include "tests/contract/host_layout.h"
#include "tests/support/field_check.h"

namespace {

struct Measured {
    const char* name;
    std::size_t offset;
};

// Compares every expected field by name with the measured offsets; a field missing from either
// side fails too.
template <std::size_t E, std::size_t M>
void CheckFields(const host_layout::Field (&expected)[E], const Measured (&measured)[M]) {
    FIELD_CHECK_EQ(M, E);
    for (const host_layout::Field& field : expected) {
        bool found = false;
        for (const Measured& m : measured) {
            if (std::strcmp(m.name, field.name) != 0) continue;
            found = true;
            if (m.offset != field.offset)
                fieldcheck::Fail(__FILE__, __LINE__, std::string(field.name) + " at " + fieldcheck::Show(m.offset) +
                                                         ", expected " + fieldcheck::Show(field.offset));
        }
        if (!found) fieldcheck::Fail(__FILE__, __LINE__, std::string("no field ") + field.name);
    }
}

// The distance of a member from the start of its object, for classes with virtual operations
// (where offsetof is not defined).
template <typename Object, typename Member>
std::size_t OffsetIn(const Object& object, const Member& member) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

// Plug-ins as a plug-in author writes them: the protected current value seen from inside, and
// a first field of their own.
struct ValuePlugin : Aco_FloatChannel {
    std::size_t CurrentValueOffset() const { return OffsetIn(*this, currentValue); }
    int first = 0;
};
struct ChannelPlugin : A3d_Channel {
    int first = 0;
};

}  // namespace

FIELD_TEST(GuidIsTheStandardSixteenBytes) {
    FIELD_CHECK_EQ(sizeof(GUID), host_layout::guidSize);
    const Measured measured[] = {{"Data1", offsetof(GUID, Data1)},
                                 {"Data2", offsetof(GUID, Data2)},
                                 {"Data3", offsetof(GUID, Data3)},
                                 {"Data4", offsetof(GUID, Data4)}};
    CheckFields(host_layout::guidFields, measured);
}

FIELD_TEST(ChannelTypeRecord) {
    FIELD_CHECK_EQ(sizeof(ChannelType), host_layout::channelTypeSize);
    const Measured measured[] = {{"typeName", offsetof(ChannelType, typeName)},
                                 {"typeGuid", offsetof(ChannelType, typeGuid)},
                                 {"baseTypeGuid", offsetof(ChannelType, baseTypeGuid)},
                                 {"hostWords", offsetof(ChannelType, hostWords)}};
    CheckFields(host_layout::channelTypeFields, measured);
}

FIELD_TEST(ChildCreationRecord) {
    FIELD_CHECK_EQ(sizeof(ChildCreation), host_layout::childCreationSize);
    const Measured measured[] = {{"childType", offsetof(ChildCreation, childType)},
                                 {"childIndex", offsetof(ChildCreation, childIndex)},
                                 {"hostFlagA", offsetof(ChildCreation, hostFlagA)},
                                 {"hostFlagB", offsetof(ChildCreation, hostFlagB)},
                                 {"description", offsetof(ChildCreation, description)},
                                 {"spareGuid", offsetof(ChildCreation, spareGuid)},
                                 {"spareInteger", offsetof(ChildCreation, spareInteger)},
                                 {"slotMode", offsetof(ChildCreation, slotMode)}};
    CheckFields(host_layout::childCreationFields, measured);
}

FIELD_TEST(HostBaseClasses) {
    FIELD_CHECK_EQ(sizeof(A3d_Channel), host_layout::channelSize);
    FIELD_CHECK_EQ(sizeof(Aco_FloatChannel), host_layout::floatChannelSize);

    ValuePlugin value;
    FIELD_CHECK_EQ(value.CurrentValueOffset(), host_layout::currentValueOffset);
    const Measured measured[] = {{"debugSink", OffsetIn(value, value.debugSink)},
                                 {"infoSink", OffsetIn(value, value.infoSink)},
                                 {"warningSink", OffsetIn(value, value.warningSink)}};
    CheckFields(host_layout::channelFields, measured);

    FIELD_CHECK_EQ(OffsetIn(value, value.first), host_layout::valuePluginFieldOffset);
    ChannelPlugin channel;
    FIELD_CHECK_EQ(OffsetIn(channel, channel.first), host_layout::channelPluginFieldOffset);
}
