#pragma once
// The readings of the host's interface that its declaration leaves open, each a choice between
// two: 0, the reading this SDK is built with unless told otherwise, or 1, the other one. A
// reading decides a type or a qualifier of the host's operations, and with it the name that a
// plug-in built with Microsoft's C++ ABI imports (given beside each, as that name reads).
//
// Each is selected by a CMake setting of the same name (sdk/readings.cmake), which defines
// A3D_READING_<NAME> for everything that links the SDK; docs/field.md lists them. A build that
// does not set one gets the reading below. The macros expand to the declarations the host's
// operations take, so that the default readings declare exactly what they always did.

// A sink's signed 32-bit number: int, ??RShowDebugMessage@@QBEXPBDH@Z (0), or long,
// ??RShowDebugMessage@@QBEXPBDJ@Z (1).
#ifndef A3D_READING_SINK_INTEGER
#define A3D_READING_SINK_INTEGER 0
#endif

// CheckRenderCount: a non-const member, ?CheckRenderCount@A3d_Channel@@QAE_NXZ (0), or a const
// one, ?CheckRenderCount@A3d_Channel@@QBE_NXZ (1).
#ifndef A3D_READING_CHECK_RENDER_COUNT
#define A3D_READING_CHECK_RENDER_COUNT 0
#endif

// AddDLLDepend's name: const char*, ?AddDLLDepend@A3d_Channel@@QAEXPBDPAVA3d_List@@@Z (0), or
// char*, ?AddDLLDepend@A3d_Channel@@QAEXPADPAVA3d_List@@@Z (1).
#ifndef A3D_READING_ADD_DLL_DEPEND
#define A3D_READING_ADD_DLL_DEPEND 0
#endif

// ---- A3d_Channel's virtual operations whose types the interface does not give ----

// OneTimeInitialize: no result, ?OneTimeInitialize@A3d_Channel@@UAEXXZ (0), or a bool,
// ?OneTimeInitialize@A3d_Channel@@UAE_NXZ (1).
#ifndef A3D_READING_ONE_TIME_INITIALIZE
#define A3D_READING_ONE_TIME_INITIALIZE 0
#endif

// DoEvent's event number: int, ?DoEvent@A3d_Channel@@UAEXH@Z (0), or unsigned long (a DWORD),
// ?DoEvent@A3d_Channel@@UAEXK@Z (1).
#ifndef A3D_READING_DO_EVENT
#define A3D_READING_DO_EVENT 0
#endif

// GetChannelType: a non-const member, ?GetChannelType@A3d_Channel@@UAE?AUChannelType@@XZ (0),
// or a const one, ?GetChannelType@A3d_Channel@@UBE?AUChannelType@@XZ (1). The record comes back
// by value in both.
#ifndef A3D_READING_GET_CHANNEL_TYPE
#define A3D_READING_GET_CHANNEL_TYPE 0
#endif

// SetChannelInterfaceType's record: by const reference,
// ?SetChannelInterfaceType@A3d_Channel@@UAEXABUChannelType@@@Z (0), or by value,
// ?SetChannelInterfaceType@A3d_Channel@@UAEXUChannelType@@@Z (1).
#ifndef A3D_READING_SET_CHANNEL_INTERFACE_TYPE
#define A3D_READING_SET_CHANNEL_INTERFACE_TYPE 0
#endif

// GetChannelFromChannel's index: int, ?GetChannelFromChannel@A3d_Channel@@UAEPAV1@H@Z (0), or
// long, ?GetChannelFromChannel@A3d_Channel@@UAEPAV1@J@Z (1).
#ifndef A3D_READING_GET_CHANNEL_FROM_CHANNEL
#define A3D_READING_GET_CHANNEL_FROM_CHANNEL 0
#endif

// The time stamp of GetTimeStamp and SetTimeStamp: unsigned int, ?GetTimeStamp@A3d_Channel@@UAEIXZ
// and ?SetTimeStamp@A3d_Channel@@UAEXI@Z (0), or unsigned long, ?GetTimeStamp@A3d_Channel@@UAEKXZ
// and ?SetTimeStamp@A3d_Channel@@UAEXK@Z (1).
#ifndef A3D_READING_TIME_STAMP
#define A3D_READING_TIME_STAMP 0
#endif

// CheckIndexNrRemoval's index: int, ?CheckIndexNrRemoval@A3d_Channel@@UAE_NH@Z (0), or long,
// ?CheckIndexNrRemoval@A3d_Channel@@UAE_NJ@Z (1).
#ifndef A3D_READING_CHECK_INDEX_NR_REMOVAL
#define A3D_READING_CHECK_INDEX_NR_REMOVAL 0
#endif

// GetInternalChild's index: int, ?GetInternalChild@A3d_Channel@@UAEPAV1@H@Z (0), or long,
// ?GetInternalChild@A3d_Channel@@UAEPAV1@J@Z (1).
#ifndef A3D_READING_GET_INTERNAL_CHILD
#define A3D_READING_GET_INTERNAL_CHILD 0
#endif

// CheckPublicChannelInstanceRemoval's instance: A3d_Channel*,
// ?CheckPublicChannelInstanceRemoval@A3d_Channel@@UAE_NPAV1@@Z (0), or const A3d_Channel*,
// ?CheckPublicChannelInstanceRemoval@A3d_Channel@@UAE_NPBV1@@Z (1).
#ifndef A3D_READING_CHECK_PUBLIC_CHANNEL_INSTANCE_REMOVAL
#define A3D_READING_CHECK_PUBLIC_CHANNEL_INSTANCE_REMOVAL 0
#endif

// AddMetaData's two texts: const char*, ?AddMetaData@A3d_Channel@@UAEXPBD0@Z (0), or char*,
// ?AddMetaData@A3d_Channel@@UAEXPAD0@Z (1).
#ifndef A3D_READING_ADD_META_DATA
#define A3D_READING_ADD_META_DATA 0
#endif

// SetChannelGroup's group: A3d_ChannelGroup*, ?SetChannelGroup@A3d_Channel@@UAEXPAVA3d_ChannelGroup@@@Z
// (0), or const A3d_ChannelGroup*, ?SetChannelGroup@A3d_Channel@@UAEXPBVA3d_ChannelGroup@@@Z (1).
#ifndef A3D_READING_SET_CHANNEL_GROUP
#define A3D_READING_SET_CHANNEL_GROUP 0
#endif

// GetFeedbackClass's result: void*, ?GetFeedbackClass@A3d_Channel@@UAEPAXXZ (0), or a pointer to
// a class of the host's, A3d_FeedbackClass*, ?GetFeedbackClass@A3d_Channel@@UAEPAVA3d_FeedbackClass@@XZ (1).
#ifndef A3D_READING_GET_FEEDBACK_CLASS
#define A3D_READING_GET_FEEDBACK_CLASS 0
#endif

// The render count name of SetContextRenderCountName and GetContextRenderCountName: const char*,
// ?SetContextRenderCountName@A3d_Channel@@UAEXPBD@Z and ?GetContextRenderCountName@A3d_Channel@@UAEPBDXZ
// (0), or char*, ?SetContextRenderCountName@A3d_Channel@@UAEXPAD@Z and
// ?GetContextRenderCountName@A3d_Channel@@UAEPADXZ (1).
#ifndef A3D_READING_RENDER_COUNT_NAME
#define A3D_READING_RENDER_COUNT_NAME 0
#endif

// ---- Aco_FloatChannel ----

// CallChannel: Aco_FloatChannel overrides it (its evaluation runs GetFloat),
// ?CallChannel@Aco_FloatChannel@@UAEXXZ from the Value library (0), or keeps A3d_Channel's,
// ?CallChannel@A3d_Channel@@UAEXXZ from HighPoly (1).
#ifndef A3D_READING_VALUE_CALL_CHANNEL
#define A3D_READING_VALUE_CALL_CHANNEL 0
#endif

// The value of GetOldFloat, GetDefaultFloat and SetDefaultFloat: float,
// ?GetOldFloat@Aco_FloatChannel@@UAEMXZ, ?GetDefaultFloat@Aco_FloatChannel@@UAEMXZ and
// ?SetDefaultFloat@Aco_FloatChannel@@UAEXM@Z (0), or double, UAENXZ, UAENXZ and UAEXN@Z (1).
#ifndef A3D_READING_VALUE_ACCESSORS
#define A3D_READING_VALUE_ACCESSORS 0
#endif

// The flag of GetDefaultFloatSetting and SetDefaultFloatSetting: bool,
// ?GetDefaultFloatSetting@Aco_FloatChannel@@UAE_NXZ and ?SetDefaultFloatSetting@Aco_FloatChannel@@UAEX_N@Z
// (0), or int (a BOOL), UAEHXZ and UAEXH@Z (1).
#ifndef A3D_READING_DEFAULT_FLOAT_SETTING
#define A3D_READING_DEFAULT_FLOAT_SETTING 0
#endif

// ---- The declarations the readings give ----

#if A3D_READING_SINK_INTEGER
#define A3D_SINK_INTEGER long
#else
#define A3D_SINK_INTEGER int32_t
#endif
#if A3D_READING_CHECK_RENDER_COUNT
#define A3D_CHECK_RENDER_COUNT_CONST const
#else
#define A3D_CHECK_RENDER_COUNT_CONST
#endif
#if A3D_READING_ADD_DLL_DEPEND
#define A3D_DLL_DEPEND_NAME char*
#else
#define A3D_DLL_DEPEND_NAME const char*
#endif
#if A3D_READING_ONE_TIME_INITIALIZE
#define A3D_ONE_TIME_INITIALIZE_RESULT bool
#else
#define A3D_ONE_TIME_INITIALIZE_RESULT void
#endif
#if A3D_READING_DO_EVENT
#define A3D_EVENT_NUMBER unsigned long
#else
#define A3D_EVENT_NUMBER int32_t
#endif
#if A3D_READING_GET_CHANNEL_TYPE
#define A3D_GET_CHANNEL_TYPE_CONST const
#else
#define A3D_GET_CHANNEL_TYPE_CONST
#endif
#if A3D_READING_SET_CHANNEL_INTERFACE_TYPE
#define A3D_INTERFACE_TYPE_ARGUMENT ChannelType
#else
#define A3D_INTERFACE_TYPE_ARGUMENT const ChannelType&
#endif
#if A3D_READING_GET_CHANNEL_FROM_CHANNEL
#define A3D_CHANNEL_FROM_CHANNEL_INDEX long
#else
#define A3D_CHANNEL_FROM_CHANNEL_INDEX int32_t
#endif
#if A3D_READING_TIME_STAMP
#define A3D_TIME_STAMP unsigned long
#else
#define A3D_TIME_STAMP uint32_t
#endif
#if A3D_READING_CHECK_INDEX_NR_REMOVAL
#define A3D_REMOVAL_INDEX long
#else
#define A3D_REMOVAL_INDEX int32_t
#endif
#if A3D_READING_GET_INTERNAL_CHILD
#define A3D_INTERNAL_CHILD_INDEX long
#else
#define A3D_INTERNAL_CHILD_INDEX int32_t
#endif
#if A3D_READING_CHECK_PUBLIC_CHANNEL_INSTANCE_REMOVAL
#define A3D_REMOVED_INSTANCE const A3d_Channel*
#else
#define A3D_REMOVED_INSTANCE A3d_Channel*
#endif
#if A3D_READING_ADD_META_DATA
#define A3D_META_DATA_TEXT char*
#else
#define A3D_META_DATA_TEXT const char*
#endif
#if A3D_READING_SET_CHANNEL_GROUP
#define A3D_CHANNEL_GROUP_ARGUMENT const A3d_ChannelGroup*
#else
#define A3D_CHANNEL_GROUP_ARGUMENT A3d_ChannelGroup*
#endif
#if A3D_READING_GET_FEEDBACK_CLASS
class A3d_FeedbackClass;
#define A3D_FEEDBACK_CLASS A3d_FeedbackClass*
#else
#define A3D_FEEDBACK_CLASS void*
#endif
#if A3D_READING_RENDER_COUNT_NAME
#define A3D_RENDER_COUNT_NAME char*
#else
#define A3D_RENDER_COUNT_NAME const char*
#endif
#if A3D_READING_VALUE_ACCESSORS
#define A3D_VALUE_ACCESSOR double
#else
#define A3D_VALUE_ACCESSOR float
#endif
#if A3D_READING_DEFAULT_FLOAT_SETTING
#define A3D_DEFAULT_FLOAT_FLAG int
#else
#define A3D_DEFAULT_FLOAT_FLAG bool
#endif
