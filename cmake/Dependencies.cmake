# Third-party libraries, all from Debian's packages (scripts/bootstrap installs them).
if(WIN32)
  # The 32-bit Windows build brings its own (scripts/test-windows).
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
  return()
endif()
find_package(PNG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)

# oscpack ships no CMake or pkg-config file: find its header and library.
find_path(OSCPACK_INCLUDE_DIR oscpack/osc/OscOutboundPacketStream.h REQUIRED)
find_library(OSCPACK_LIBRARY oscpack REQUIRED)
add_library(oscpack::oscpack UNKNOWN IMPORTED)
set_target_properties(oscpack::oscpack PROPERTIES IMPORTED_LOCATION ${OSCPACK_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${OSCPACK_INCLUDE_DIR}/oscpack)

find_package(PkgConfig REQUIRED)
# libpcap: channelhost's recordings are pcap files.
pkg_check_modules(PCAP REQUIRED IMPORTED_TARGET libpcap)

if(TOOLKIT_TESTS OR TOOLKIT_BENCH)
  find_package(GTest REQUIRED)
  # liblo: an independent OSC peer, for the tests and benchmarks only.
  pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
endif()
if(TOOLKIT_BENCH)
  find_package(benchmark REQUIRED)
endif()
