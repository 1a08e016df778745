# What a shared library of ours exports, and nothing more.
#
# On Windows a DLL exports what its sources mark with __declspec(dllexport). Elsewhere every
# symbol with default visibility would be exported, the C++ library's template instances among
# them (they keep default visibility whatever the compiler is told), so a linker version script
# names what may leave the library: the given C functions, the given classes (their members,
# virtual tables and type information) and everything in the given namespaces.

# The classes of the contract in sdk/, which the host library implements.
set(TOOLKIT_SDK_CLASSES DllInterface A3d_Channel Aco_FloatChannel ChannelType ChildCreation ShowDebugMessage
  A3d_TextChannel A3d_BufferChannel A3d_VectorChannel A3d_MatrixChannel A3d_TextureChannel A3d_Texture)
# The host's own classes outside its namespace, which plug-ins receive but never look into.
set(TOOLKIT_HOST_CLASSES A3dFileSaver A3dFileLoader A3d_List A3d_ChannelGroup)

# toolkit_export_only(<target> [classes...] [NAMESPACES names...] [C_FUNCTIONS names...])
function(toolkit_export_only target)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(E "" "" "NAMESPACES;C_FUNCTIONS" ${ARGN})
  set(patterns "")
  foreach(name IN LISTS E_C_FUNCTIONS)
    string(APPEND patterns "    ${name};\n")
  endforeach()
  # Itanium C++ names: a class name is its length followed by its characters.
  foreach(name IN LISTS E_UNPARSED_ARGUMENTS)
    string(LENGTH ${name} length)
    set(n "${length}${name}")
    string(APPEND patterns "    _ZN${n}*; _ZNK${n}*; _ZTV${n}; _ZTI${n}; _ZTS${n};\n")
  endforeach()
  foreach(name IN LISTS E_NAMESPACES)
    string(LENGTH ${name} length)
    set(n "${length}${name}")
    string(APPEND patterns "    _ZN${n}*; _ZNK${n}*; _ZTVN${n}*; _ZTIN${n}*; _ZTSN${n}*;\n")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/exports/${target}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n${patterns}  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
