# Third-party libraries, all from Debian's packages (scripts/bootstrap installs them).
if(WIN32)
  # The 32-bit Windows build brings its own (scripts/test-windows).
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
  return()
endif()
# The SDK, the host library and the plug-ins need libpng (the texture stand-in writes PNG files)
# and oscpack (Packetsmith); everything else is for channelhost, the tests or the benchmarks.
find_package(PNG REQUIRED)

# oscpack ships no CMake or pkg-config file: find its header and library.
find_path(OSCPACK_INCLUDE_DIR oscpack/osc/OscOutboundPacketStream.h REQUIRED)
find_library(OSCPACK_LIBRARY oscpack REQUIRED)
add_library(oscpack::oscpack UNKNOWN IMPORTED)
set_target_properties(oscpack::oscpack PROPERTIES IMPORTED_LOCATION ${OSCPACK_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${OSCPACK_INCLUDE_DIR}/oscpack)

if(TOOLKIT_CHANNELHOST OR TOOLKIT_BENCH)
  # channelhost reads graph files, and the benchmark report writes its results, as JSON.
  find_package(nlohmann_json 3 REQUIRED)
endif()
if(TOOLKIT_CHANNELHOST)
  find_package(CLI11 CONFIG REQUIRED)
  # libpcap: channelhost's recordings are pcap files.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCAP REQUIRED IMPORTED_TARGET libpcap)
endif()
if(TOOLKIT_TESTS OR TOOLKIT_BENCH)
  find_package(GTest REQUIRED)
  # liblo: an independent OSC peer, for the tests and benchmarks only.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
endif()
if(TOOLKIT_BENCH)
  find_package(benchmark REQUIRED)
endif()
