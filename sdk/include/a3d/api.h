#pragma once
// How the contract's names cross the library boundary. The host's classes come from two
// libraries: HighPoly (DllInterface, A3d_Channel, ChannelType, ShowDebugMessage and the types a
// plug-in only passes on) and the Value-channel library (Aco_FloatChannel), each built with its
// own A3D_BUILDING_ definition. A plug-in imports from both, and exports its two entry points
// and its channel class with A3D_PLUGIN_API. Every plug-in that sees these names carries the
// stamp of the SDK version it is built against (version.h).
#include "a3d/version.h"

#if defined(_WIN32)
#  if defined(A3D_BUILDING_HIGHPOLY)
#    define A3D_HIGHPOLY_API __declspec(dllexport)
#  else
#    define A3D_HIGHPOLY_API __declspec(dllimport)
#  endif
#  if defined(A3D_BUILDING_VALUE_LIBRARY)
#    define A3D_VALUE_API __declspec(dllexport)
#  else
#    define A3D_VALUE_API __declspec(dllimport)
#  endif
#  define A3D_PLUGIN_API __declspec(dllexport)
#else
#  define A3D_HIGHPOLY_API __attribute__((visibility("default")))
#  define A3D_VALUE_API __attribute__((visibility("default")))
#  define A3D_PLUGIN_API __attribute__((visibility("default")))
#endif
