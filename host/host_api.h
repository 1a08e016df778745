#pragma once
// Symbol visibility of the host library. On Windows the host is a DLL that plug-ins import from;
// elsewhere every symbol of the shared library is visible by default.
#if defined(_WIN32)
#  if defined(A3DHOST_BUILDING)
#    define HOST_API __declspec(dllexport)
#  else
#    define HOST_API __declspec(dllimport)
#  endif
#else
#  define HOST_API __attribute__((visibility("default")))
#endif
