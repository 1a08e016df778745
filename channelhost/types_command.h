#pragma once
#include <ostream>

#include "channelhost/plugin_catalog.h"

namespace channelhost {

// Constructs one instance of each plug-in type, reads what it defined, destroys it, and prints
// each type with its GUIDs, host words and slots: as text, or as one JSON array.
int RunTypes(const PluginCatalog& catalog, bool json, std::ostream& out);

}  // namespace channelhost
