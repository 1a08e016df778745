#include "tests/support/platform.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace testing_support {

bool UnderWine() {
#if defined(_WIN32)
    // Wine's ntdll exports its version; Windows' has no such entry.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

unsigned ProcessNumber() {
#if defined(_WIN32)
    return static_cast<unsigned>(GetCurrentProcessId());
#else
    return static_cast<unsigned>(getpid());
#endif
}

}  // namespace testing_support
