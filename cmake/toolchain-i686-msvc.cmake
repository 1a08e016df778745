# The field build: 32-bit Windows with the MSVC C++ ABI on Microsoft's VC8 run-time
# (msvcr80.dll), as the host's own compiler built it. clang and lld-link from Debian, MinGW-w64's
# headers as the Windows and C headers, libc++'s headers for the C++ library, and vc8rt/ for what
# Microsoft's static run-time would add to each module.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-msvc.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOOLKIT_LLVM /usr/lib/llvm-19/bin)
set(CMAKE_C_COMPILER ${TOOLKIT_LLVM}/clang)
set(CMAKE_CXX_COMPILER ${TOOLKIT_LLVM}/clang++)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_AR ${TOOLKIT_LLVM}/llvm-ar)
set(CMAKE_RANLIB ${TOOLKIT_LLVM}/llvm-ranlib)
set(CMAKE_RC_COMPILER ${TOOLKIT_LLVM}/llvm-rc)
set(CMAKE_MT ${TOOLKIT_LLVM}/llvm-mt)
set(CMAKE_LINKER ${TOOLKIT_LLVM}/lld-link)

# No run-time selection by CMake (it would ask for msvcrt.lib and define _DLL): vc8rt/ links the
# VC8 run-time.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
# Nor CMake's list of system libraries for every link: a module names what it imports.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
# The compiler checks compile only: a program cannot link before vc8rt/ is built.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(TOOLKIT_VC8RT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../vc8rt/include)
cmake_path(NORMAL_PATH TOOLKIT_VC8RT_INCLUDE)
set(TOOLKIT_MINGW_INCLUDE /usr/share/mingw-w64/include)
set(TOOLKIT_LIBCXX_INCLUDE /usr/lib/llvm-19/include/c++/v1)

# - Microsoft's compiler of 2015 as the language level clang mimics (char16_t, which libc++
#   needs, exists from there on), with __GNUC__ defined, without which MinGW's headers do not
#   compile in this mode.
# - Neither thread-safe local statics nor sized deallocation: msvcr80 has neither.
# - A realigned stack in every function: the host and the run-time call in with 4-byte
#   alignment, and a rethrow inside a catch block crashed without it.
# - The headers in the order they wrap one another: vc8rt's, libc++'s, MinGW's.
set(toolkit_field_flags "-fms-compatibility-version=19.00 -fgnuc-version=4.2.1 -fno-threadsafe-statics \
-mstackrealign -nostdinc++ -isystem ${TOOLKIT_VC8RT_INCLUDE} -isystem ${TOOLKIT_LIBCXX_INCLUDE} \
-isystem ${TOOLKIT_MINGW_INCLUDE} -include vc8rt_prelude.h")
set(CMAKE_C_FLAGS_INIT "${toolkit_field_flags}")
set(CMAKE_CXX_FLAGS_INIT "${toolkit_field_flags} -fno-sized-deallocation")

# Every image: lld-link without the default libraries (vc8rt/ names what each module links),
# with a table of safe exception handlers, and an embedded manifest, which names the VC8
# run-time in the version A3D_READING_VC80_CRT_VERSION says (sdk/readings.cmake).
set(toolkit_field_link "-fuse-ld=lld -nostdlib -Wl,/nodefaultlib -Wl,/safeseh -Wl,/manifest:embed -Wl,/manifestuac:no")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${toolkit_field_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${toolkit_field_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${toolkit_field_link}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The rest of the build tells the two Windows builds apart by this.
set(TOOLKIT_FIELD_BUILD ON CACHE BOOL "MSVC C++ ABI on the VC8 run-time" FORCE)
