# Third-party libraries of the 32-bit Windows build.
#
# Debian packages no MinGW builds of them, so oscpack, libpng and zlib are built here from
# Debian's source packages, fetched with `apt-get source` at configure time into the build folder
# (nothing of them is committed; scripts/test-windows adds the deb-src entry this needs), and
# GoogleTest from Debian's own sources in /usr/src/googletest. liblo, Google Benchmark,
# nlohmann-json and CLI11 have no Windows build here: channelhost and the benchmarks are left out,
# and a test that needs one of them is registered as skipped, saying why (tests/CMakeLists.txt).

set(TOOLKIT_DEBIAN_SOURCES ${PROJECT_BINARY_DIR}/_sources)
set(TOOLKIT_WINDOWS_BUILD ON)
# windows.h without the old winsock.h (so that udp/ can include winsock2.h after it) and without
# the min and max macros, which would rewrite std::min and std::max.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
# The host libraries are HighPoly.dll and the Value library, as the plug-ins import them; MinGW
# would give them a "lib" prefix.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

if(TOOLKIT_FIELD_BUILD)
  # The field build (cmake/toolchain-i686-msvc.cmake): every module, ours and third-party, links
  # vc8rt's start-up code and the VC8 run-time.
  add_subdirectory(${PROJECT_SOURCE_DIR}/vc8rt ${PROJECT_BINARY_DIR}/vc8rt)
  link_libraries(vc8rt)
endif()

# The unpacked source tree of Debian source package `package`, fetched once.
function(toolkit_debian_source package out_var)
  set(dest ${TOOLKIT_DEBIAN_SOURCES}/${package})
  file(GLOB entries LIST_DIRECTORIES true ${dest}/${package}-*)
  set(tree "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
      set(tree ${entry})
    endif()
  endforeach()
  if(NOT tree)
    file(REMOVE_RECURSE ${dest})
    file(MAKE_DIRECTORY ${dest})
    message(STATUS "Fetching Debian's source package ${package}")
    execute_process(COMMAND apt-get source -qq ${package}
      WORKING_DIRECTORY ${dest} RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
    file(GLOB entries LIST_DIRECTORIES true ${dest}/${package}-*)
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY ${entry})
        set(tree ${entry})
      endif()
    endforeach()
    if(NOT result EQUAL 0 OR NOT tree)
      message(FATAL_ERROR "apt-get source ${package} failed (is there a deb-src entry? "
        "scripts/test-windows adds one):\n${log}")
    endif()
  endif()
  set(${out_var} ${tree} PARENT_SCOPE)
endfunction()

# Third-party code is built as it comes, without our warning flags.
function(toolkit_third_party target)
  target_compile_options(${target} PRIVATE -w)
endfunction()

# oscpack: only its packet layout part (osc/); Packetsmith uses nothing else of it. The tests
# read packets with it too, and print them with its stream operators, which the field build
# (no compiled C++ streams) leaves out.
toolkit_debian_source(oscpack oscpack_dir)
add_library(toolkit_oscpack STATIC
  ${oscpack_dir}/osc/OscTypes.cpp
  ${oscpack_dir}/osc/OscOutboundPacketStream.cpp
  ${oscpack_dir}/osc/OscReceivedElements.cpp)
if(NOT TOOLKIT_FIELD_BUILD)
  target_sources(toolkit_oscpack PRIVATE ${oscpack_dir}/osc/OscPrintReceivedElements.cpp)
endif()
target_include_directories(toolkit_oscpack SYSTEM PUBLIC ${oscpack_dir})
toolkit_third_party(toolkit_oscpack)
add_library(oscpack::oscpack ALIAS toolkit_oscpack)

# zlib and libpng, for the host library's texture files.
toolkit_debian_source(zlib zlib_dir)
add_library(toolkit_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c
  ${zlib_dir}/gzclose.c ${zlib_dir}/gzlib.c ${zlib_dir}/gzread.c ${zlib_dir}/gzwrite.c
  ${zlib_dir}/infback.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c
  ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c ${zlib_dir}/zutil.c)
target_include_directories(toolkit_zlib SYSTEM PUBLIC ${zlib_dir})
toolkit_third_party(toolkit_zlib)

toolkit_debian_source(libpng1.6 png_dir)
set(png_config ${PROJECT_BINARY_DIR}/_sources/png-config)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${png_config}/pnglibconf.h COPYONLY)
set(png_sources "")
foreach(part png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
             pngwio pngwrite pngwtran pngwutil)
  list(APPEND png_sources ${png_dir}/${part}.c)
endforeach()
add_library(toolkit_png STATIC ${png_sources})
target_include_directories(toolkit_png SYSTEM PUBLIC ${png_dir} ${png_config})
target_link_libraries(toolkit_png PUBLIC toolkit_zlib)
toolkit_third_party(toolkit_png)
add_library(PNG::PNG ALIAS toolkit_png)

if(TOOLKIT_TESTS AND NOT TOOLKIT_FIELD_BUILD)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  foreach(gtarget gtest gtest_main gmock gmock_main)
    toolkit_third_party(${gtarget})
    if(NOT TARGET GTest::${gtarget})
      add_library(GTest::${gtarget} ALIAS ${gtarget})
    endif()
  endforeach()
endif()

# Every Windows program of the build runs under Wine, in the build's own prefix: CTest and the
# test discovery call this wrapper.
set(TOOLKIT_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "Wine prefix the tests run in")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE @ONLY)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
endif()

# Neither benchmarks nor fuzz targets are part of the Windows build.
set(TOOLKIT_BENCH OFF)
set(TOOLKIT_FUZZ OFF)
