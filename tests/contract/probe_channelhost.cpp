// channelhost is not for plug-ins: with a plug-in's include directories this must not compile.
#include "channelhost/graph.h"
