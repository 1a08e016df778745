# The readings of the host's interface that its declaration leaves open, each a CMake setting
# with two values, the first of them the reading a build takes unless told otherwise
# (docs/field.md says what each rests on). Included by the top-level CMakeLists.txt before any
# target is made.
#
#   - Those that choose a declaration reach sdk/include/a3d/readings.h as A3D_READING_<NAME>, 0
#     for the first value and 1 for the second, defined for everything that links the SDK
#     (a3d_sdk_headers, sdk/CMakeLists.txt) when the second is chosen.
#   - A3D_READING_VALUE_LIBRARY_FILE chooses the Value library's file name
#     (TOOLKIT_VALUE_LIBRARY_NAME), A3D_READING_VC80_CRT_VERSION the run-time version the field
#     build's manifests ask for.
#
# Left behind for the rest of the build: A3D_READINGS, the settings' names;
# A3D_READING_DEFINITIONS, the definitions of the second values chosen; A3D_OPTIONAL_HOST_EXPORTS,
# the host's members a reading leaves out; and for each operation a reading names,
# A3D_HOST_NAME_<Operation>, the MSVC name the host exports it under in the chosen reading (for
# the C host of tests/field/plain_host).
# A build that tries the other readings all at once (scripts/test-field builds one): every
# reading not set otherwise takes its second value.
option(TOOLKIT_READINGS_SECOND "Every reading not set otherwise takes its second value" OFF)

set(A3D_READINGS "")
set(A3D_READING_DEFINITIONS "")
set(A3D_OPTIONAL_HOST_EXPORTS "")

# a3d_reading(NAME DOC FIRST SECOND [OPERATIONS op... NAMES name... OTHER_NAMES name...])
function(a3d_reading name doc first second)
  cmake_parse_arguments(R "" "" "OPERATIONS;NAMES;OTHER_NAMES" ${ARGN})
  set(variable A3D_READING_${name})
  set(default "${first}")
  if(TOOLKIT_READINGS_SECOND)
    set(default "${second}")
  endif()
  set(${variable} "${default}" CACHE STRING "${doc}: '${first}' (the default) or '${second}'")
  set_property(CACHE ${variable} PROPERTY STRINGS "${first}" "${second}")
  if("${${variable}}" STREQUAL "${first}")
    set(names ${R_NAMES})
  elseif("${${variable}}" STREQUAL "${second}")
    set(names ${R_OTHER_NAMES})
    if(R_OPERATIONS)
      set(A3D_READING_DEFINITIONS ${A3D_READING_DEFINITIONS} ${variable}=1 PARENT_SCOPE)
    endif()
  else()
    message(FATAL_ERROR "${variable} is '${${variable}}': it reads '${first}' or '${second}'")
  endif()
  foreach(operation name IN ZIP_LISTS R_OPERATIONS names)
    set(A3D_HOST_NAME_${operation} "${name}" PARENT_SCOPE)
  endforeach()
  set(A3D_READINGS ${A3D_READINGS} ${variable} PARENT_SCOPE)
endfunction()

a3d_reading(SINK_INTEGER "A sink's signed 32-bit number" "int" "long"
  OPERATIONS SinkInteger NAMES "??RShowDebugMessage@@QBEXPBDH@Z" OTHER_NAMES "??RShowDebugMessage@@QBEXPBDJ@Z")
a3d_reading(CHECK_RENDER_COUNT "CheckRenderCount as a member" "non-const" "const"
  OPERATIONS CheckRenderCount NAMES "?CheckRenderCount@A3d_Channel@@QAE_NXZ" OTHER_NAMES "?CheckRenderCount@A3d_Channel@@QBE_NXZ")
a3d_reading(ADD_DLL_DEPEND "AddDLLDepend's name" "const char*" "char*"
  OPERATIONS AddDLLDepend NAMES "?AddDLLDepend@A3d_Channel@@QAEXPBDPAVA3d_List@@@Z"
  OTHER_NAMES "?AddDLLDepend@A3d_Channel@@QAEXPADPAVA3d_List@@@Z")

# A3d_Channel's virtual operations whose types the interface does not give.
a3d_reading(ONE_TIME_INITIALIZE "OneTimeInitialize's result" "void" "bool"
  OPERATIONS OneTimeInitialize NAMES "?OneTimeInitialize@A3d_Channel@@UAEXXZ" OTHER_NAMES "?OneTimeInitialize@A3d_Channel@@UAE_NXZ")
a3d_reading(DO_EVENT "DoEvent's event number" "int" "unsigned long"
  OPERATIONS DoEvent NAMES "?DoEvent@A3d_Channel@@UAEXH@Z" OTHER_NAMES "?DoEvent@A3d_Channel@@UAEXK@Z")
a3d_reading(GET_CHANNEL_TYPE "GetChannelType as a member" "non-const" "const"
  OPERATIONS GetChannelType NAMES "?GetChannelType@A3d_Channel@@UAE?AUChannelType@@XZ"
  OTHER_NAMES "?GetChannelType@A3d_Channel@@UBE?AUChannelType@@XZ")
a3d_reading(SET_CHANNEL_INTERFACE_TYPE "SetChannelInterfaceType's record" "const reference" "value"
  OPERATIONS SetChannelInterfaceType NAMES "?SetChannelInterfaceType@A3d_Channel@@UAEXABUChannelType@@@Z"
  OTHER_NAMES "?SetChannelInterfaceType@A3d_Channel@@UAEXUChannelType@@@Z")
a3d_reading(GET_CHANNEL_FROM_CHANNEL "GetChannelFromChannel's index" "int" "long"
  OPERATIONS GetChannelFromChannel NAMES "?GetChannelFromChannel@A3d_Channel@@UAEPAV1@H@Z"
  OTHER_NAMES "?GetChannelFromChannel@A3d_Channel@@UAEPAV1@J@Z")
a3d_reading(TIME_STAMP "The time stamp of GetTimeStamp and SetTimeStamp" "unsigned int" "unsigned long"
  OPERATIONS GetTimeStamp SetTimeStamp
  NAMES "?GetTimeStamp@A3d_Channel@@UAEIXZ" "?SetTimeStamp@A3d_Channel@@UAEXI@Z"
  OTHER_NAMES "?GetTimeStamp@A3d_Channel@@UAEKXZ" "?SetTimeStamp@A3d_Channel@@UAEXK@Z")
a3d_reading(CHECK_INDEX_NR_REMOVAL "CheckIndexNrRemoval's index" "int" "long"
  OPERATIONS CheckIndexNrRemoval NAMES "?CheckIndexNrRemoval@A3d_Channel@@UAE_NH@Z"
  OTHER_NAMES "?CheckIndexNrRemoval@A3d_Channel@@UAE_NJ@Z")
a3d_reading(GET_INTERNAL_CHILD "GetInternalChild's index" "int" "long"
  OPERATIONS GetInternalChild NAMES "?GetInternalChild@A3d_Channel@@UAEPAV1@H@Z" OTHER_NAMES "?GetInternalChild@A3d_Channel@@UAEPAV1@J@Z")
a3d_reading(CHECK_PUBLIC_CHANNEL_INSTANCE_REMOVAL "CheckPublicChannelInstanceRemoval's instance" "A3d_Channel*" "const A3d_Channel*"
  OPERATIONS CheckPublicChannelInstanceRemoval NAMES "?CheckPublicChannelInstanceRemoval@A3d_Channel@@UAE_NPAV1@@Z"
  OTHER_NAMES "?CheckPublicChannelInstanceRemoval@A3d_Channel@@UAE_NPBV1@@Z")
a3d_reading(ADD_META_DATA "AddMetaData's two texts" "const char*" "char*"
  OPERATIONS AddMetaData NAMES "?AddMetaData@A3d_Channel@@UAEXPBD0@Z" OTHER_NAMES "?AddMetaData@A3d_Channel@@UAEXPAD0@Z")
a3d_reading(SET_CHANNEL_GROUP "SetChannelGroup's group" "A3d_ChannelGroup*" "const A3d_ChannelGroup*"
  OPERATIONS SetChannelGroup NAMES "?SetChannelGroup@A3d_Channel@@UAEXPAVA3d_ChannelGroup@@@Z"
  OTHER_NAMES "?SetChannelGroup@A3d_Channel@@UAEXPBVA3d_ChannelGroup@@@Z")
a3d_reading(GET_FEEDBACK_CLASS "GetFeedbackClass's result" "void*" "A3d_FeedbackClass*"
  OPERATIONS GetFeedbackClass NAMES "?GetFeedbackClass@A3d_Channel@@UAEPAXXZ"
  OTHER_NAMES "?GetFeedbackClass@A3d_Channel@@UAEPAVA3d_FeedbackClass@@XZ")
a3d_reading(RENDER_COUNT_NAME "The render count name of Set- and GetContextRenderCountName" "const char*" "char*"
  OPERATIONS SetContextRenderCountName GetContextRenderCountName
  NAMES "?SetContextRenderCountName@A3d_Channel@@UAEXPBD@Z" "?GetContextRenderCountName@A3d_Channel@@UAEPBDXZ"
  OTHER_NAMES "?SetContextRenderCountName@A3d_Channel@@UAEXPAD@Z" "?GetContextRenderCountName@A3d_Channel@@UAEPADXZ")

# Aco_FloatChannel. In the second reading of CallChannel the Value library exports none: the
# value channels' tables take A3d_Channel's from HighPoly.
a3d_reading(VALUE_CALL_CHANNEL "Aco_FloatChannel's CallChannel" "own" "inherited"
  OPERATIONS ValueCallChannel NAMES "?CallChannel@Aco_FloatChannel@@UAEXXZ" OTHER_NAMES "")
if(A3D_READING_VALUE_CALL_CHANNEL STREQUAL "inherited")
  list(APPEND A3D_OPTIONAL_HOST_EXPORTS "Value Aco_FloatChannel::CallChannel")
endif()
a3d_reading(VALUE_ACCESSORS "The value of GetOldFloat, GetDefaultFloat and SetDefaultFloat" "float" "double"
  OPERATIONS GetOldFloat GetDefaultFloat SetDefaultFloat
  NAMES "?GetOldFloat@Aco_FloatChannel@@UAEMXZ" "?GetDefaultFloat@Aco_FloatChannel@@UAEMXZ" "?SetDefaultFloat@Aco_FloatChannel@@UAEXM@Z"
  OTHER_NAMES "?GetOldFloat@Aco_FloatChannel@@UAENXZ" "?GetDefaultFloat@Aco_FloatChannel@@UAENXZ" "?SetDefaultFloat@Aco_FloatChannel@@UAEXN@Z")
a3d_reading(DEFAULT_FLOAT_SETTING "The flag of Get- and SetDefaultFloatSetting" "bool" "int"
  OPERATIONS GetDefaultFloatSetting SetDefaultFloatSetting
  NAMES "?GetDefaultFloatSetting@Aco_FloatChannel@@UAE_NXZ" "?SetDefaultFloatSetting@Aco_FloatChannel@@UAEX_N@Z"
  OTHER_NAMES "?GetDefaultFloatSetting@Aco_FloatChannel@@UAEHXZ" "?SetDefaultFloatSetting@Aco_FloatChannel@@UAEXH@Z")

# The Value library's file name: the Value type's GUID as it is, or in braces as the registry
# writes it.
a3d_reading(VALUE_LIBRARY_FILE "The Value library's file name" "without braces" "with braces")
set(toolkit_value_guid "BE69CCC4-CFC1-4362-AC81-767D199BBFC3")
if(A3D_READING_VALUE_LIBRARY_FILE STREQUAL "with braces")
  set(TOOLKIT_VALUE_LIBRARY_NAME "{${toolkit_value_guid}}")
else()
  set(TOOLKIT_VALUE_LIBRARY_NAME "${toolkit_value_guid}")
endif()

# The version of Microsoft.VC80.CRT the field build's images ask for: VC8's first release, which
# every later one's publisher policy redirects to itself, or SP1's, which a machine with the
# first release alone refuses (docs/field.md, "The run-time's version").
a3d_reading(VC80_CRT_VERSION "The VC80 run-time version the manifests ask for" "8.0.50727.42" "8.0.50727.762")
if(TOOLKIT_FIELD_BUILD)
  add_link_options("LINKER:/manifestdependency:type='win32' name='Microsoft.VC80.CRT' version='${A3D_READING_VC80_CRT_VERSION}' processorArchitecture='x86' publicKeyToken='1fc8b3b9a1e18e3b'")
endif()
# A build folder configured before the manifest's version became a setting keeps the version in
# its linker flags; there it would be named twice.
if(TOOLKIT_FIELD_BUILD)
  foreach(kind EXE SHARED MODULE)
    if(CMAKE_${kind}_LINKER_FLAGS MATCHES "/manifestdependency:")
      string(REGEX REPLACE " *-Wl,/manifestdependency:\"[^\"]*\"" "" flags "${CMAKE_${kind}_LINKER_FLAGS}")
      set(CMAKE_${kind}_LINKER_FLAGS "${flags}" CACHE STRING "Linker flags" FORCE)
    endif()
  endforeach()
endif()
