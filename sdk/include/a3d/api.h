#pragma once
// How the contract's names cross the library boundary. The host library exports them (it is
// built with A3D_HOST_BUILDING); a plug-in imports them, and exports its own two entry points
// and its channel class with A3D_PLUGIN_API.
#if defined(_WIN32)
#  if defined(A3D_HOST_BUILDING)
#    define A3D_API __declspec(dllexport)
#  else
#    define A3D_API __declspec(dllimport)
#  endif
#  define A3D_PLUGIN_API __declspec(dllexport)
#else
#  define A3D_API __attribute__((visibility("default")))
#  define A3D_PLUGIN_API __attribute__((visibility("default")))
#endif
