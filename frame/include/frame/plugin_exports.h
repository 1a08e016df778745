#pragma once
#include <new>

#include <a3d/sdk.h>

#include "frame/plugin_frame.h"

// What a plug-in library exports: the two entry points and its channel class.
#define PLUGIN_API A3D_PLUGIN_API

// The channel class's member-wise copy constructor and copy assignment, defined in the class's
// source file rather than inside the class: a definition inside the class is compiled only
// where a copy is made, so the library would not export it with the rest of the class.
#define FRAME_COPY_OPERATIONS(ClassName)                                            \
    ClassName::ClassName(const ClassName&) = default;                               \
    ClassName& ClassName::operator=(const ClassName&) = default;

namespace frame {

// InitDLL's body: a new instance from the class's default constructor, or null when no memory
// could be had (no exception leaves the library).
template <typename Channel>
A3d_Channel* CreateInstance() {
    try {
        return new (std::nothrow) Channel();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace frame

#if defined(_WIN32)
#  include <windows.h>
// At process attach the library asks for no thread attach and detach notifications; nothing
// else runs at load.
//
// Windows refuses that request from a library with static thread-local storage, and MinGW's
// run-time gives every DLL a TLS directory for its TLS callbacks. The library needs none (it
// starts no thread and keeps no thread-local state of its own), so its own null
// __dyn_tls_init_callback keeps the run-time's TLS support, and with it the TLS directory, out of
// the image. MSVC builds have no such directory to begin with.
#  if defined(__MINGW32__)
#    define FRAME_NO_TLS_DIRECTORY extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
#  else
#    define FRAME_NO_TLS_DIRECTORY
#  endif
#  define FRAME_DLL_ENTRY                                                           \
    FRAME_NO_TLS_DIRECTORY                                                          \
    extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {      \
        if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);      \
        return TRUE;                                                                \
    }
#else
#  define FRAME_DLL_ENTRY
#endif

// The library's one static type record and its two entry points, exported under their
// undecorated names. `ClassName::definition` is the plug-in's frame::PluginDefinition.
#define FRAME_EXPORT_PLUGIN(ClassName)                                              \
    namespace {                                                                     \
    ChannelType pluginTypeRecord;                                                   \
    }                                                                               \
    extern "C" PLUGIN_API ChannelType* GetType() {                                  \
        frame::FillChannelType(pluginTypeRecord, ClassName::definition);                  \
        return &pluginTypeRecord;                                                   \
    }                                                                               \
    extern "C" PLUGIN_API A3d_Channel* InitDLL() { return frame::CreateInstance<ClassName>(); } \
    FRAME_DLL_ENTRY
