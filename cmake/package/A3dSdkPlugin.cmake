# The author's kit of the A3dSdk package: what a plug-in of one's own needs, in one call.
#
#   a3d_add_plugin(<Name> SOURCES <files...> [CLASS <ChannelClass>] [OWN_CXX_LIBRARY] [NO_INSTALL])
#
# builds the loadable module <Name> (no "lib" prefix) against A3dSdk::sdk:
#   - it exports GetType, InitDLL and the channel class whole (constructors, copy, assignment,
#     destructor, virtual table, type information and members), nothing else; the class is
#     <Name> unless CLASS names it, and carries A3D_PLUGIN_API;
#   - it links only what the SDK declares: a name of the host's own fails at link time;
#   - it finds the host's libraries from where it is installed (a run path relative to the
#     plug-in folder) and from the build folder;
#   - OWN_CXX_LIBRARY builds it with clang's libc++ instead of the host's C++ library, linked
#     in whole and hidden, so that its exceptions and type information stay its own;
#   - it installs into A3dSdk_PLUGIN_DIR (unless NO_INSTALL).
#
#   a3d_check_plugin(<Name>)
#
# adds the test <Name>.ImportsOnlyTheSdk (CTest), which runs a3d-check-plugin on the built module:
# every name it takes from the host's libraries is one a host provides, and it exports what a
# host looks for.
include_guard(GLOBAL)

function(a3d_add_plugin name)
  cmake_parse_arguments(P "OWN_CXX_LIBRARY;NO_INSTALL" "CLASS" "SOURCES" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "a3d_add_plugin(${name}): no SOURCES")
  endif()
  if(NOT P_CLASS)
    set(P_CLASS ${name})
  endif()
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE A3dSdk::sdk)
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    INSTALL_RPATH "${A3dSdk_PLUGIN_RPATH}" BUILD_RPATH "${A3dSdk_LIBRARY_DIR}" A3D_PLUGIN_CLASS ${P_CLASS})
  if(NOT WIN32 AND NOT APPLE)
    # A version script keeps the C++ library's template instances (default visibility whatever
    # the compiler is told) in the module: only the entry points and the channel class leave it.
    string(LENGTH ${P_CLASS} length)
    set(n "${length}${P_CLASS}")
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    file(CONFIGURE OUTPUT ${script} CONTENT
      "{\n  global:\n    GetType;\n    InitDLL;\n    _ZN${n}*; _ZNK${n}*; _ZTV${n}; _ZTI${n}; _ZTS${n};\n  local:\n    *;\n};\n")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${script}" "LINKER:-z,defs")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  if(P_OWN_CXX_LIBRARY)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "a3d_add_plugin(${name} OWN_CXX_LIBRARY) needs clang with libc++ (CXX=clang++-19)")
    endif()
    # A clang whose own libc++ is not installed finds another's headers and fails inside them:
    # tried once, here, with what the plug-in will use.
    if(NOT DEFINED A3D_LIBCXX_WORKS)
      include(CheckCXXSourceCompiles)
      set(CMAKE_REQUIRED_FLAGS "-stdlib=libc++")
      set(CMAKE_REQUIRED_LINK_OPTIONS -stdlib=libc++ -nostdlib++)
      set(CMAKE_REQUIRED_LIBRARIES -Wl,-Bstatic c++ c++abi -Wl,-Bdynamic pthread)
      set(CMAKE_REQUIRED_QUIET ON)
      check_cxx_source_compiles("#include <exception>\n#include <string>\nint main() { std::string s(\"x\"); \
try { throw s; } catch (...) { return std::current_exception() ? 0 : 1; } }" A3D_LIBCXX_WORKS)
      unset(CMAKE_REQUIRED_FLAGS)
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      unset(CMAKE_REQUIRED_LIBRARIES)
    endif()
    if(NOT A3D_LIBCXX_WORKS)
      message(FATAL_ERROR "a3d_add_plugin(${name} OWN_CXX_LIBRARY): ${CMAKE_CXX_COMPILER} (clang "
        "${CMAKE_CXX_COMPILER_VERSION}) cannot build and link a program against libc++ here: its own libc++ is not "
        "installed, or is another clang's. CXX=clang++-19 works on Debian 12 (with libc++-19-dev and libc++abi-19-dev).")
    endif()
    target_compile_options(${name} PRIVATE -stdlib=libc++)
    # libc++ and its ABI library linked in whole, and every one of their names hidden.
    target_link_options(${name} PRIVATE -stdlib=libc++ -nostdlib++ "LINKER:--exclude-libs,ALL")
    target_link_libraries(${name} PRIVATE "-Wl,-Bstatic" c++ c++abi "-Wl,-Bdynamic" pthread)
  endif()
  if(NOT P_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION ${A3dSdk_PLUGIN_DIR} RUNTIME DESTINATION ${A3dSdk_PLUGIN_DIR})
  endif()
endfunction()

function(a3d_check_plugin name)
  get_target_property(class ${name} A3D_PLUGIN_CLASS)
  add_test(NAME ${name}.ImportsOnlyTheSdk COMMAND ${A3dSdk_CHECK_PLUGIN} $<TARGET_FILE:${name}> ${class})
endfunction()
