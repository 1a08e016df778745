// The size and field offsets of the records and base classes that cross between the host and a
// plug-in, against the figures of host_layout.h. Built in both Windows builds.
#include <cstddef>
#include <cstring>

#include "host/aco_float_channel.h"
#include "host/channel_type.h"
#include "host/child_creation.h"
#include "host/guid.h"
#include "tests/field/check.h"
#include "tests/field/host_layout.h"

namespace {

// One field as this build lays it out, under the same name that host_layout.h uses, so the two
// lists can be matched by name.
struct Measured {
    const char* name;
    std::size_t offset;
};

// Compares every expected field by name with the measured offsets; a field missing from either
// side fails too.
template <std::size_t E, std::size_t M>
void CheckFields(const host_layout::Field (&expected)[E], const Measured (&measured)[M]) {
    // Both lengths are deduced from the arrays. Equal counts together with every expected name
    // being found below mean that no measured field goes unmatched, as long as names are not
    // repeated.
    FIELD_CHECK_EQ(M, E);
    for (const host_layout::Field& field : expected) {
        bool found = false;
        for (const Measured& m : measured) {
            // Names are compared as text, so the order of the two lists does not matter.
            if (std::strcmp(m.name, field.name) != 0) continue;
            found = true;
            if (m.offset != field.offset)
                fieldcheck::Fail(__FILE__, __LINE__, std::string(field.name) + " at " + fieldcheck::Show(m.offset) +
                                                         ", expected " + fieldcheck::Show(field.offset));
        }
        if (!found) fieldcheck::Fail(__FILE__, __LINE__, std::string("no field ") + field.name);
    }
}

// Reads the protected current value's place from inside a derived class, as a plug-in does.
struct FloatChannelProbe : Aco_FloatChannel {
    // A derived class may name the protected field, and only through an object of its own type, so
    // a probe is built and the distance from its start is measured. The probe adds no fields, so
    // the figure is also the offset within Aco_FloatChannel.
    static std::size_t CurrentValueOffset() {
        FloatChannelProbe probe;
        return static_cast<std::size_t>(reinterpret_cast<char*>(&probe.currentValue) - reinterpret_cast<char*>(&probe));
    }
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

// The figures add up without gaps: 80 bytes of name, two GUIDs of 16 bytes at 80 and 96, then five
// 4-byte words from 112 to 132.
FIELD_TEST(ChannelTypeRecord) {
    FIELD_CHECK_EQ(sizeof(ChannelType), host_layout::channelTypeSize);
    const Measured measured[] = {{"typeName", offsetof(ChannelType, typeName)},
                                 {"typeGuid", offsetof(ChannelType, typeGuid)},
                                 {"baseTypeGuid", offsetof(ChannelType, baseTypeGuid)},
                                 {"hostWords", offsetof(ChannelType, hostWords)}};
    CheckFields(host_layout::channelTypeFields, measured);
}

// The nested ChannelType fills the first 132 bytes, so a change to that record moves every later
// field here too. The two flags take one byte each, which puts description at 138, an offset that
// is not a multiple of four.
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
    // In both builds the expected offset equals the size of A3d_Channel, 256 or 272: the current
    // value is the first thing Aco_FloatChannel adds. A field put before it would break plug-ins
    // that write it directly.
    FIELD_CHECK_EQ(FloatChannelProbe::CurrentValueOffset(), host_layout::currentValueOffset);
}
