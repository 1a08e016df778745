# Cross build for 32-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which C++17's
# threads and mutexes need). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOOLKIT_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLKIT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLKIT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLKIT_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross root only, never from the Linux system; programs
# (the build tools) from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLKIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time (libstdc++, libgcc, winpthread) goes into every DLL and program, so
# that a DLL imports only the system's libraries and our host library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
