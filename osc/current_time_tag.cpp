#include "osc/wire_format.h"

// The clock the plug-ins ship: the system's.
std::uint64_t oscwire::CurrentTimeTag() { return SystemTimeTag(); }
