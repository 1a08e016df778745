# cmake -DSOURCE=sdk/include -DDESTINATION=dir -P make_headers.cmake
# A copy of the SDK's headers with a scratch addition of the next minor version: a non-virtual
# operation of A3d_Channel (next_addition.cpp implements it) and a GUID, the minor version one up.
file(REMOVE_RECURSE ${DESTINATION})
file(COPY ${SOURCE}/a3d DESTINATION ${DESTINATION})
file(READ ${DESTINATION}/a3d/version.h text)
string(REGEX MATCH "A3D_SDK_VERSION_MINOR ([0-9]+)" line "${text}")
math(EXPR next "${CMAKE_MATCH_1} + 1")
string(REGEX REPLACE "A3D_SDK_VERSION_MINOR [0-9]+" "A3D_SDK_VERSION_MINOR ${next}" text "${text}")
file(WRITE ${DESTINATION}/a3d/version.h "${text}")
file(READ ${DESTINATION}/a3d/channel.h text)
string(REPLACE "    int32_t GetChildCount() const noexcept;\n"
  "    int32_t GetChildCount() const noexcept;\n    // A scratch addition of the next minor version: the number of slots.\n    int32_t GetSlotCountNext() const noexcept;\n"
  changed "${text}")
if(changed STREQUAL text)
  message(FATAL_ERROR "the scratch addition found no place in channel.h")
endif()
file(WRITE ${DESTINATION}/a3d/channel.h "${changed}")
file(APPEND ${DESTINATION}/a3d/guid.h
  "// A scratch addition of the next minor version.\ninline constexpr GUID nextScratchGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};\n")
