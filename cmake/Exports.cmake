# What a shared library of ours exports, and nothing more.
#
# On Windows a DLL exports what its sources mark with __declspec(dllexport). Elsewhere every
# symbol with default visibility would be exported, the C++ library's template instances among
# them (they keep default visibility whatever the compiler is told), so a linker version script
# names what may leave the library: the given C functions, the given classes (their members,
# virtual tables and type information) and everything in the given namespaces.

# toolkit_export_only(<target> [classes...] [NAMESPACES names...] [C_FUNCTIONS names...]
#                     [VERSION_NODE name] [HIDDEN_NODES names...])
#
# VERSION_NODE names the symbol version the exports carry (none without it). HIDDEN_NODES
# declares further versions for names that the sources themselves bind to a hidden version
# (`.symver name, alias@NODE`): such a name is found only by a reference that names its version.
function(toolkit_export_only target)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(E "" "VERSION_NODE" "NAMESPACES;C_FUNCTIONS;HIDDEN_NODES" ${ARGN})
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
  set(nodes "")
  foreach(node IN LISTS E_HIDDEN_NODES)
    string(APPEND nodes "${node} {\n};\n")
  endforeach()
  set(script ${PROJECT_BINARY_DIR}/exports/${target}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "${E_VERSION_NODE} {\n  global:\n${patterns}  local:\n    *;\n};\n${nodes}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
