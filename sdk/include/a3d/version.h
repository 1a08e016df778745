#pragma once
#include <stdint.h>

// The version of the SDK, which is the version of the ABI between a plug-in and the host. This
// is the one statement of the rule; tests/abi/abi_compare.py applies it to every build.
//
//   major  changes with any change or removal a plug-in built before it could notice: a type, a
//          result, a parameter or its type, noexcept, a record's size, field or offset, a virtual
//          table slot, an access, an enumerator's, constant's or GUID's value, a library renamed;
//          and with anything added to what existed where a plug-in would see it (a field, a
//          virtual operation of a class a plug-in derives from: A3d_Channel, Aco_FloatChannel).
//          The host libraries' file names (SONAME) carry it, and so do their symbol versions,
//          one node per major version (HIGHPOLY_<major>.0, VALUE_<major>.0).
//   minor  may only add names: new records, enumerations, enumerators, type names, constants,
//          GUIDs and free functions; new non-virtual operations of a class; and new virtual
//          operations behind the existing ones of an interface only the host implements (a
//          class whose constructors are all protected: the data channels' interfaces). A plug-in
//          built against an earlier minor version of the same major version runs unchanged in
//          the host of a later one; one built against a later minor version may use what an
//          older host lacks, so a host refuses it (and any plug-in of another major version).
//   patch  changes no declaration at all.
//
// Every plug-in that includes these headers carries the version it was built against in a
// section of its library (A3D_SDK_STAMP_SECTION below), which the host reads before it loads it.
//
// tests/abi/ holds the ABI of the last release and checks every build against it.
#define A3D_SDK_VERSION_MAJOR 2
#define A3D_SDK_VERSION_MINOR 1
#define A3D_SDK_VERSION_PATCH 0

// The version as one number, for preprocessor comparisons: 20100 for 2.1.0.
#define A3D_SDK_VERSION (A3D_SDK_VERSION_MAJOR * 10000 + A3D_SDK_VERSION_MINOR * 100 + A3D_SDK_VERSION_PATCH)

// The stamp: the SDK version a plug-in was built against, in a section of its library that the
// host reads from the file before it loads it (and shows in `channelhost types`). Every source
// file that includes these headers adds one 20-byte record (internal, so never exported); a host
// takes the newest. A library without one is taken as built before the stamps (2.0).
#define A3D_SDK_STAMP_SECTION ".a3dsdk"
typedef struct A3d_SdkStamp {
    char mark[8];  // "A3D SDK" and its zero
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
} A3d_SdkStamp;
#define A3D_SDK_STAMP_VALUE \
    {{'A', '3', 'D', ' ', 'S', 'D', 'K', 0}, A3D_SDK_VERSION_MAJOR, A3D_SDK_VERSION_MINOR, A3D_SDK_VERSION_PATCH}
#if defined(__GNUC__) || defined(__clang__)
__attribute__((section(A3D_SDK_STAMP_SECTION), used)) static const A3d_SdkStamp a3d_sdkStamp = A3D_SDK_STAMP_VALUE;
#elif defined(_MSC_VER)
#  pragma section(".a3dsdk", read)
__declspec(allocate(".a3dsdk")) static const A3d_SdkStamp a3d_sdkStamp = A3D_SDK_STAMP_VALUE;
#endif
