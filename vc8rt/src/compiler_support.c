/* Symbols that the compiler's output refers to and that Microsoft's static run-time would
 * define in each module. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* Its presence tells that the module uses floating point; the value is the run-time's marker. */
int _fltused = 0x9875;

/* Where the run-time keeps the readable type names it makes for this module's descriptors. */
struct __type_info_node {
    void* memory;
    struct __type_info_node* next;
};
struct __type_info_node __type_info_root_node = {0, 0};

/* type_info's virtual table, which every type descriptor the compiler writes points to; the
 * run-time exports the destructor but no table. Its one slot is the deleting destructor. */
void __thiscall vc8rt_type_info_destroy(void* self) __asm__("??1type_info@@UAE@XZ");
void __cdecl vc8rt_free_object(void* memory) __asm__("??3@YAXPAX@Z");
static void* __thiscall type_info_deleting_destructor(void* self, unsigned flags) {
    vc8rt_type_info_destroy(self);
    if (flags & 1) vc8rt_free_object(self);
    return self;
}
void* const vc8rt_type_info_vftable[1] __asm__("??_7type_info@@6B@") = {
    (void*)type_info_deleting_destructor};

/* A noexcept function that an exception would leave ends the program, as the language says. */
_CRTIMP void __cdecl vc8rt_terminate(void) __asm__("?terminate@@YAXXZ");
void __cdecl __std_terminate(void) { vc8rt_terminate(); }

/* MinGW's <stdio.h> reaches the standard streams through this function, which only newer
 * run-times have; msvcr80 exports the stream array itself (_iob). The header declares it imported, so the
 * import slot is defined here too. */
static FILE* __cdecl standard_stream(unsigned index) { return &_iob[index]; }
FILE*(__cdecl* const vc8rt_standard_stream_slot)(unsigned) __asm__("__imp____acrt_iob_func") =
    standard_stream;
