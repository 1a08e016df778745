/* The module's own atexit list and its C++ initialiser table.
 *
 * The compiler registers each static object's destructor with atexit and lists each dynamic
 * initialiser in the .CRT$XCU section. In a module linked against msvcr80.dll, the run-time's
 * atexit would keep the destructors until the process ends, long after a plug-in DLL was
 * unloaded; this module-local atexit keeps them with the module instead. */
#include <stdlib.h>

#include "module_exit.h"

typedef void(__cdecl* vc8rt_function)(void);

/* The linker sorts .CRT$XCA < .CRT$XCU < .CRT$XCZ: these two bracket the compiler's entries. */
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) static const vc8rt_function initializersBegin = 0;
__declspec(allocate(".CRT$XCZ")) static const vc8rt_function initializersEnd = 0;

/* msvcr80's: calls each non-null entry of [begin, end). */
_CRTIMP void __cdecl _initterm(const vc8rt_function* begin, const vc8rt_function* end);

static vc8rt_function* exitList;
static size_t exitCount;
static size_t exitCapacity;

void vc8rt_run_initializers(void) { _initterm(&initializersBegin + 1, &initializersEnd); }

int __cdecl atexit(vc8rt_function function) {
    if (exitCount == exitCapacity) {
        size_t capacity = exitCapacity ? exitCapacity * 2 : 32;
        vc8rt_function* grown = (vc8rt_function*)realloc(exitList, capacity * sizeof *grown);
        if (!grown) return -1;
        exitList = grown;
        exitCapacity = capacity;
    }
    exitList[exitCount++] = function;
    return 0;
}

void vc8rt_run_exit_list(void) {
    /* A destructor may register further functions; they run too, in the same order rule. */
    while (exitCount) {
        vc8rt_function function = exitList[--exitCount];
        function();
    }
    free(exitList);
    exitList = 0;
    exitCapacity = 0;
}
