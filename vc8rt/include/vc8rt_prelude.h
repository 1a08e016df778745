/* Forced into every translation unit of the field build (MSVC C++ ABI, VC8 run-time).
 *
 * MinGW-w64's headers serve as the Windows SDK and C headers; these settings make them describe
 * msvcr80.dll as it is instead of MinGW's own run-time. */
#pragma once

/* The headers pick the 32-bit x86 definitions by this macro, which MSVC's compiler sets. */
#ifndef _X86_
#  define _X86_ 1
#endif
/* The functions and structures of msvcr80.dll (VC8), not those of the system's msvcrt.dll. */
#define __MSVCRT_VERSION__ 0x0800
/* msvcr80's own printf and strtod family, not MinGW's replacements, which live in MinGW's
 * static run-time and are not linked here. */
#define __USE_MINGW_ANSI_STDIO 0
/* libc++ is used for its headers only: no automatic link request for its (absent) library. */
#define _LIBCPP_NO_AUTO_LINK 1
/* Every string and stream template is instantiated where it is used, instead of being taken
 * from a compiled libc++ that this build does not have. */
#define _LIBCPP_DISABLE_EXTERN_TEMPLATE 1
/* Exceptions are on, as MSVC's own headers would say; libc++ reads this in the Microsoft ABI. */
#define _HAS_EXCEPTIONS 1
/* The C++ headers include only what they need, not <locale> behind <vector>: this build has
 * none of libc++'s compiled locale support. */
#define _LIBCPP_REMOVE_TRANSITIVE_INCLUDES 1
/* MinGW's headers find out whether the compiler knows `__declspec` by testing it as a macro,
 * which it is for GCC but not in clang's MSVC mode, where it is a keyword. Without this they
 * would declare msvcr80's data (_timezone, _iob, ...) without an import. */
#define __declspec __declspec
/* libc++ is not a DLL here: nothing of it is imported. */
#define _LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS 1
