/* The per-module exit list: what Microsoft's static run-time gives each DLL and program, so that
 * a module's static destructors run when that module goes, not when the process ends. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the C++ dynamic initialisers the compiler listed for this module. */
void vc8rt_run_initializers(void);
/* Runs every function registered with atexit, last registered first, and empties the list. */
void vc8rt_run_exit_list(void);

#ifdef __cplusplus
}
#endif
