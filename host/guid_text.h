#pragma once
// GUIDs as text, for the host's listings and graph files.
#include <a3d/sdk.h>

namespace host {

// Registry form, upper case, without braces: "BE69CCC4-CFC1-4362-AC81-767D199BBFC3".
// `out` receives 36 characters and a terminating zero.
void FormatGuid(const GUID& guid, char (&out)[37]);

// Reads the registry form (upper or lower case, braces optional). False for anything else.
bool ParseGuid(const char* text, GUID& out);

}  // namespace host
