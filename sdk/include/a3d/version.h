#pragma once
// The version of the SDK, which is the version of the ABI between a plug-in and the host.
//
//   major  changes with any change a plug-in built before it could notice: an operation, a
//          virtual table slot, a record's size or field, an enumeration's or GUID's value
//          changed or removed, a library renamed. The host libraries' file names (SONAME) carry
//          it, and so do their symbol versions (HIGHPOLY_<major>.<minor>).
//   minor  may only add: new operations at the end of a class's own (non-virtual) ones, new
//          records, new GUIDs. A plug-in built against an earlier minor version of the same
//          major version runs unchanged in the host of a later one.
//   patch  changes no declaration at all.
//
// tests/abi/ holds the ABI of the last release and checks every build against it.
#define A3D_SDK_VERSION_MAJOR 2
#define A3D_SDK_VERSION_MINOR 0
#define A3D_SDK_VERSION_PATCH 0

// The version as one number, for preprocessor comparisons: 20000 for 2.0.0.
#define A3D_SDK_VERSION (A3D_SDK_VERSION_MAJOR * 10000 + A3D_SDK_VERSION_MINOR * 100 + A3D_SDK_VERSION_PATCH)
