#pragma once
// The whole contract between a plug-in and the host: what a plug-in library may use, and all it
// may use. A plug-in that compiles against these headers (and nothing of the host's own) runs in
// any host that implements them.
//
// A plug-in library exports two functions with C linkage and these undecorated names:
//   ChannelType* GetType();   its static type record, filled; the same record on every call,
//                             owned by the library and valid while it is loaded.
//   A3d_Channel* InitDLL();   a new instance of its channel class, its name and slots defined,
//                             or null when no memory could be had. The host owns it and ends it
//                             through the virtual destructor.
// Every call into a plug-in comes on the host's thread, one at a time. No exception may leave
// one.
#include "a3d/api.h"
#include "a3d/channel.h"
#include "a3d/data_channels.h"
#include "a3d/float_channel.h"
#include "a3d/guid.h"
#include "a3d/records.h"
#include "a3d/sinks.h"
#include "a3d/texture.h"
#include "a3d/version.h"
