/* <math.h> as MinGW-w64 and libc++ give it, plus the C++ classification overloads (isnan,
 * isinf, ...) at global scope. libc++ leaves those to Microsoft's own C headers, which define
 * them as templates; MinGW's headers have only the C macros, which libc++ takes away. */
#include_next <math.h>

#if defined(__cplusplus) && defined(_LIBCPP_MSVCRT) && !defined(VC8RT_MATH_OVERLOADS)
#  define VC8RT_MATH_OVERLOADS
using std::__math::isfinite;
using std::__math::isgreater;
using std::__math::isgreaterequal;
using std::__math::isinf;
using std::__math::isless;
using std::__math::islessequal;
using std::__math::islessgreater;
using std::__math::isnan;
using std::__math::isnormal;
using std::__math::isunordered;
#endif
