/* C99's vsnprintf (and, through MinGW's <stdio.h>, snprintf) over msvcr80's _vsnprintf, which
 * returns -1 and leaves the text unterminated when it does not fit. C99 always terminates the
 * text (for a nonzero size) and returns the length the whole text would have. */
#include <stdarg.h>
#include <stdio.h>

_CRTIMP int __cdecl _vscprintf(const char* format, va_list args);

int __cdecl __ms_vsnprintf(char* __restrict__ out, size_t size, const char* __restrict__ format,
                           va_list args) {
    va_list again;
    va_copy(again, args);
    int written = size ? _vsnprintf(out, size, format, args) : -1;
    if (written < 0 || (size_t)written >= size) {
        if (size) out[size - 1] = '\0';
        written = _vscprintf(format, again);
    }
    va_end(again);
    return written;
}
