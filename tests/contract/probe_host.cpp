// The stand-in host's own headers are not for plug-ins: with a plug-in's include directories
// this must not compile.
#include "host/channel_ops.h"
