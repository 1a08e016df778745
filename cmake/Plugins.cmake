# toolkit_plugin(<TypeName> HEADER <header> SOURCES <files...> [LIBS <libs...>])
#
# A plug-in is its channel code, built once as a static library `<typename>_channel` that tests
# link directly, and a shared module `<TypeName>` (no "lib" prefix) that adds only the two
# exported entry points. The channel code sees the SDK, the frame, its own folder and the
# libraries it names; never the source root, where the host and channelhost live.
function(toolkit_plugin name)
  cmake_parse_arguments(P "" "HEADER" "SOURCES;LIBS" ${ARGN})
  string(TOLOWER ${name} lower)
  add_library(${lower}_channel STATIC ${P_SOURCES})
  target_include_directories(${lower}_channel PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${lower}_channel PUBLIC plugin_frame ${P_LIBS})
  toolkit_warnings(${lower}_channel)

  set(entry ${PROJECT_BINARY_DIR}/generated/${name}_module.cpp)
  file(CONFIGURE OUTPUT ${entry} CONTENT
    "// The exported entry points of the ${name} library.\n#include \"${P_HEADER}\"\n\nFRAME_EXPORT_PLUGIN(${name})\n")
  add_library(${name} MODULE ${entry})
  target_link_libraries(${name} PRIVATE ${lower}_channel)
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${TOOLKIT_PLUGIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${TOOLKIT_PLUGIN_DIR})
  toolkit_warnings(${name})
  # The same exports as the Windows DLL: the two entry points and the channel class.
  toolkit_export_only(${name} ${name} C_FUNCTIONS GetType InitDLL)
  toolkit_vc8_image(${name})
  set_property(GLOBAL APPEND PROPERTY TOOLKIT_PLUGINS ${name})
endfunction()
