# The test-only builds of what the plug-ins ship with a seam: a program that links one of these
# links it in place of the shipped piece, never beside it. Included by tests/support and by
# fuzz/ (which builds without the tests).
if(TARGET udp_sockets_seamed)
  return()
endif()
set(support ${PROJECT_SOURCE_DIR}/tests/support)

# The socket layer with the tests' hooks: planned failures and counts (socket_seam.h).
get_property(layer GLOBAL PROPERTY TOOLKIT_SOCKET_LAYER)
add_library(udp_sockets_seamed OBJECT ${layer} ${support}/socket_seam.cpp
  $<IF:$<BOOL:${WIN32}>,${support}/win32/socket_wait.cpp,${support}/posix/socket_wait.cpp>)
target_include_directories(udp_sockets_seamed PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(udp_sockets_seamed PUBLIC udp_socket_api)
toolkit_warnings(udp_sockets_seamed)

# The clock the channels read, which a test can fix (fixed_clock.h).
add_library(osc_clock_fixed OBJECT ${support}/fixed_clock.cpp)
target_include_directories(osc_clock_fixed PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(osc_clock_fixed PUBLIC osc_wire)
toolkit_warnings(osc_clock_fixed)
