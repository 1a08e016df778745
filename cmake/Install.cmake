# What `cmake --install` puts where (GNUInstallDirs), and the CMake package A3dSdk for plug-in
# authors:
#
#   bin/channelhost              finds its plug-ins in lib/a3d/plugins without flags
#   lib/libchannelhost_commands.so  its commands but the OSC tools, which it loads
#   lib/libHighPoly.so           the stand-in host's two libraries (bin/HighPoly.dll and
#   lib/libBE69CCC4-...so        bin/BE69CCC4-CFC1-4362-AC81-767D199BBFC3.dll on Windows)
#   lib/a3d/plugins/             the seven plug-ins
#   include/a3d/                 the SDK headers
#   lib/cmake/A3dSdk/            find_package(A3dSdk): the target A3dSdk::sdk, a3d_add_plugin and
#                                a3d_check_plugin, the a3d-check-plugin script
#
# Every run path is relative to the file that carries it ($ORIGIN), so the whole prefix can be
# moved after installing.
include(CMakePackageConfigHelpers)

set(TOOLKIT_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/a3d/plugins)

# A relative path from `from` to `to`, both below the prefix, for a run path.
function(toolkit_relative_rpath out from to)
  file(RELATIVE_PATH relative /prefix/${from} /prefix/${to})
  if(relative STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

get_property(plugins GLOBAL PROPERTY TOOLKIT_PLUGINS)
if(NOT WIN32)
  toolkit_relative_rpath(plugin_rpath ${TOOLKIT_INSTALL_PLUGIN_DIR} ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${plugins} PROPERTIES INSTALL_RPATH "${plugin_rpath}")
  if(TARGET channelhost)
    toolkit_relative_rpath(program_rpath ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
    set_target_properties(channelhost PROPERTIES INSTALL_RPATH "${program_rpath}")
    # Beside the host libraries it links.
    set_target_properties(channelhost_commands PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endif()

if(TOOLKIT_FIELD_BUILD)
  set(export_set "")
else()
  set(export_set EXPORT A3dSdkTargets)
endif()
install(TARGETS HighPoly ValueLibrary a3d_sdk_headers a3d_sdk ${export_set}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/include/a3d DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${plugins}
  LIBRARY DESTINATION ${TOOLKIT_INSTALL_PLUGIN_DIR}
  RUNTIME DESTINATION ${TOOLKIT_INSTALL_PLUGIN_DIR})
if(TARGET channelhost)
  install(TARGETS channelhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS channelhost_commands LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The field build's modules link its own run-time support (vc8rt/), which is not part of a
# package: it installs the headers and the DLLs, and plug-in authors take the package of the
# other builds.
if(TOOLKIT_FIELD_BUILD)
  return()
endif()
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/A3dSdk)
install(EXPORT A3dSdkTargets NAMESPACE A3dSdk:: DESTINATION ${package_dir})
toolkit_relative_rpath(TOOLKIT_PLUGIN_RPATH ${TOOLKIT_INSTALL_PLUGIN_DIR} ${CMAKE_INSTALL_LIBDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/A3dSdkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/A3dSdkConfig.cmake INSTALL_DESTINATION ${package_dir}
  PATH_VARS TOOLKIT_INSTALL_PLUGIN_DIR CMAKE_INSTALL_LIBDIR)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/A3dSdkPlugin.cmake ${PROJECT_SOURCE_DIR}/sdk/tools/host_imports.txt
  DESTINATION ${package_dir})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/sdk/tools/a3d-check-plugin ${PROJECT_SOURCE_DIR}/sdk/tools/a3d-check-imports
  DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/A3dSdkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/A3dSdkConfig.cmake ${PROJECT_BINARY_DIR}/A3dSdkConfigVersion.cmake
  DESTINATION ${package_dir})

# The same package for the build folder itself (A3dSdk_DIR=<build>/package), which the tests of
# the author's kit build plug-ins against, this build's own channelhost running them.
set(build_package ${PROJECT_BINARY_DIR}/package)
export(EXPORT A3dSdkTargets NAMESPACE A3dSdk:: FILE ${build_package}/A3dSdkTargets.cmake)
# Copied again whenever it changes, as the kit the tests build against.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/A3dSdkPlugin.cmake ${build_package}/A3dSdkPlugin.cmake COPYONLY)
file(COPY ${PROJECT_BINARY_DIR}/A3dSdkConfigVersion.cmake DESTINATION ${build_package})
file(CONFIGURE OUTPUT ${build_package}/A3dSdkConfig.cmake CONTENT [[
# find_package(A3dSdk) in the build folder of the toolkit (cmake/package/A3dSdkConfig.cmake.in
# is the installed one).
include("${CMAKE_CURRENT_LIST_DIR}/A3dSdkTargets.cmake")
set(A3dSdk_PLUGIN_DIR "@TOOLKIT_PLUGIN_DIR@")
set(A3dSdk_LIBRARY_DIR "@PROJECT_BINARY_DIR@/lib")
set(A3dSdk_CHECK_PLUGIN "@PROJECT_SOURCE_DIR@/sdk/tools/a3d-check-plugin")
set(A3dSdk_PLUGIN_RPATH "@PROJECT_BINARY_DIR@/lib")
include("${CMAKE_CURRENT_LIST_DIR}/A3dSdkPlugin.cmake")
]] @ONLY)
