/* The entry point of every DLL of the field build, in place of the static run-time's.
 *
 * At process attach: the module's C++ initialisers, then its own DllMain. At process detach:
 * its DllMain, its static destructors, and the readable type names the run-time made for it. */
#include <windows.h>

#include "module_exit.h"

/* A module without a DllMain of its own (the host library) gets this one. */
BOOL WINAPI vc8rt_DefaultDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#pragma comment(linker, "/alternatename:_DllMain@12=_vc8rt_DefaultDllMain@12")
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

struct __type_info_node;
extern struct __type_info_node __type_info_root_node;
_CRTIMP void __cdecl __clean_type_info_names_internal(struct __type_info_node* root);

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        vc8rt_run_initializers();
        if (!DllMain(instance, reason, reserved)) {
            vc8rt_run_exit_list();
            return FALSE;
        }
        return TRUE;
    }
    BOOL result = DllMain(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH) {
        vc8rt_run_exit_list();
        __clean_type_info_names_internal(&__type_info_root_node);
    }
    return result;
}
