// What a plug-in may include, with a plug-in's include directories and flags: this compiles.
#include <a3d/sdk.h>

#include "frame/bounded_copy.h"
#include "frame/child_data.h"
#include "frame/plugin_exports.h"
#include "frame/plugin_frame.h"

int ProbeAllowed() { return static_cast<int>(sizeof(Aco_FloatChannel)); }
