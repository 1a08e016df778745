/* The entry point of every console program of the field build (the tests), in place of the
 * static run-time's: arguments from msvcr80, the C++ initialisers, main, the program's static
 * destructors, then msvcr80's exit, which flushes and closes its streams. */
#include <stdlib.h>

#include "module_exit.h"

typedef struct {
    int newMode;
} vc8rt_startup_info;

_CRTIMP void __cdecl __set_app_type(int type);
_CRTIMP int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards,
                                  vc8rt_startup_info* info);

int __cdecl main(int argc, char** argv, char** env);

void __cdecl mainCRTStartup(void) {
    int argc = 0;
    char** argv = 0;
    char** env = 0;
    vc8rt_startup_info info = {0};
    __set_app_type(1 /* console */);
    if (__getmainargs(&argc, &argv, &env, 0, &info) < 0) exit(255);
    vc8rt_run_initializers();
    int code = main(argc, argv, env);
    vc8rt_run_exit_list();
    exit(code);
}
