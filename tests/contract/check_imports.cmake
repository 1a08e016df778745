# Run as: cmake -DNM=... -DCXXFILT=... -DHOST=<host library> -DPLUGINS=<a;b;...>
#               -DSDK_CLASSES=<names> -P check_imports.cmake
#     or, for Windows DLLs: cmake -DOBJDUMP=... -DCXXFILT=... -DHOST=... -DPLUGINS=... ...
#
# Checks the boundary between the plug-ins and the host as the built files show it:
#   - the host library exports no function whose signature names a type of the C++ library;
#   - a plug-in imports from the host library only what the SDK declares: members, virtual
#     tables and type information of the SDK's classes, never a host-only name.

# The exports (`--defined-only`) or imports (`--undefined-only`) of a shared library: nm's
# dynamic symbols, or the export table and the host library's import entries of a DLL.
function(symbols out file)
  if(OBJDUMP)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${OBJDUMP} failed on ${file}: ${error}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    get_filename_component(host_name ${HOST} NAME)
    set(names "")
    set(section "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
        set(section exports)
      elseif(line MATCHES "DLL Name: (.*)$")
        if(CMAKE_MATCH_1 STREQUAL host_name)
          set(section imports)
        else()
          set(section "")
        endif()
      elseif(line MATCHES "^[ \t]*$")
        set(section "")
      elseif(section STREQUAL "exports" AND "${ARGN}" STREQUAL "--defined-only" AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
        list(APPEND names "${CMAKE_MATCH_1}")
      elseif(section STREQUAL "imports" AND "${ARGN}" STREQUAL "--undefined-only" AND line MATCHES "^[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+(.+)$")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${NM} -D --format=posix ${ARGN} ${file}
    OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    string(REGEX REPLACE "@.*" "" name "${name}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(demangled out names)
  string(REPLACE ";" "\n" input "${names}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/check_imports_names.txt "${input}\n")
  execute_process(COMMAND ${CXXFILT} INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/check_imports_names.txt
    OUTPUT_VARIABLE text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")

symbols(exported ${HOST} --defined-only)
demangled(exported_text "${exported}")
string(REGEX MATCHALL "[^\n]*(std::|@std@@)[^\n]*" with_std "${exported_text}")
foreach(line IN LISTS with_std)
  string(APPEND failures "the host library exports ${line}\n")
endforeach()

# The SDK's classes as the Itanium C++ names spell them (a class name is its length and its
# characters, behind _ZN for members, _ZNK for const members, _ZTV, _ZTI and _ZTS for virtual
# table, type information and type name), and as Microsoft's do (the class name closed by @@).
set(sdk_patterns "")
foreach(class IN LISTS SDK_CLASSES)
  string(LENGTH ${class} length)
  list(APPEND sdk_patterns "^_ZNK?${length}${class}" "^_ZT[VIS]${length}${class}$"
    # ?Member@Class@@, ??0Class@@ (constructors, destructor, operators), ??_7Class@@ (virtual
    # table), ??_R0?AVClass@@ (type information)
    "^\\?[A-Za-z0-9_]+@${class}@@" "^\\?\\?_?[0-9A-Z]${class}@@" "^\\?\\?_R[0-9]\\?AV${class}@@")
endforeach()

foreach(plugin IN LISTS PLUGINS)
  symbols(imported ${plugin} --undefined-only)
  foreach(name IN LISTS imported)
    list(FIND exported ${name} from_host)
    if(from_host EQUAL -1)
      continue()
    endif()
    set(declared FALSE)
    foreach(pattern IN LISTS sdk_patterns)
      if(name MATCHES "${pattern}")
        set(declared TRUE)
        break()
      endif()
    endforeach()
    if(NOT declared)
      demangled(text "${name}")
      string(STRIP "${text}" text)
      get_filename_component(file ${plugin} NAME)
      string(APPEND failures "${file} imports ${text} from the host library, which the SDK does not declare\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH PLUGINS count)
message(STATUS "the host library exports no C++ library type; ${count} plug-ins import only the SDK from it")
