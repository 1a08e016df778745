/* The host's classes as a host built with Microsoft's compiler of 2005 declares them, written
 * out in C: the records a plug-in fills, the layout of a channel, the virtual table slots, and
 * every member function HighPoly and the Value library export, under its decorated name.
 *
 * Nothing here comes from the plug-ins' own headers: this is the other side of the boundary,
 * spelled out so that a plug-in that works with it works with any host declared the same way.
 *
 * Calling conventions on 32-bit Windows, as Microsoft's compiler uses them:
 *  - a member function is __thiscall: `this` in ECX, the other arguments on the stack from
 *    right to left, removed by the function itself;
 *  - a record returned by a member function (ChannelType, a vector, a matrix, a surface
 *    description) is written through a hidden pointer, the first stack argument, and that
 *    pointer comes back in EAX;
 *  - a float comes back in ST0; a bool in AL alone (the rest of EAX is undefined, so results
 *    and arguments of that kind are taken as 32-bit words here and only their low byte read);
 *  - a record passed by value (ChildCreation, a vector) is copied onto the stack whole;
 *  - constructors and assignment return `this`;
 *  - the one destructor slot holds the deleting destructor, which takes a flags word (bit 0:
 *    free the memory) and returns `this`. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define HOST_MEMBER __thiscall
/* The decorated name a member function is defined and imported under. Where the host's
 * declaration leaves a type open, the build's reading of it (A3D_READING_<NAME>, 1 for the
 * second reading of sdk/readings.cmake) gives the name, HOST_NAME_<Operation> of
 * host_readings.h, which the build writes. */
#define HOST_NAME(decorated) __asm__(decorated)
#include "host_readings.h"

/* The standard 16-byte GUID: a 32-bit, two 16-bit and eight 8-bit fields, little-endian. */
typedef struct ChannelGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} ChannelGuid;

/* A channel type: 132 bytes. */
typedef struct ChannelType {
    char typeName[80];
    ChannelGuid typeGuid;
    ChannelGuid baseTypeGuid;
    int32_t hostWords[5];
} ChannelType;

/* The definition of one child slot, passed by value: 264 bytes. */
typedef struct ChildCreation {
    ChannelType childType;
    int32_t childIndex;
    uint8_t hostFlagA;
    uint8_t hostFlagB;
    char description[100];
    ChannelGuid spareGuid;
    int32_t spareInteger;
    int32_t slotMode;
} ChildCreation;

/* A message sink: 4 bytes, which of the three it is. */
typedef struct ShowDebugMessage {
    int32_t level;
} ShowDebugMessage;

enum { SINK_DEBUG = 0, SINK_INFO = 1, SINK_WARNING = 2 };

/* The host's own types that a plug-in only passes on (host_state.h defines them). */
typedef struct A3dFileSaver A3dFileSaver;
typedef struct A3dFileLoader A3dFileLoader;
typedef struct A3d_ChannelGroup A3d_ChannelGroup;
typedef struct A3d_List A3d_List;
struct HostChannelState;
struct PlainHost;
struct A3d_ChannelVtable;

/* A channel: 40 bytes. The sinks at 4, 8 and 12; 16 to 39 are the host's own; a derived
 * class's fields begin at 40. */
typedef struct A3d_Channel {
    const struct A3d_ChannelVtable* vtable;
    ShowDebugMessage debugSink;
    ShowDebugMessage infoSink;
    ShowDebugMessage warningSink;
    /* The host's 24 bytes. */
    struct HostChannelState* state;
    uint32_t signature;
    struct PlainHost* host;
    uint32_t hostSpare[3];
} A3d_Channel;

/* A value channel: 44 bytes, the current value at 40. */
typedef struct Aco_FloatChannel {
    A3d_Channel channel;
    float currentValue;
} Aco_FloatChannel;

/* A bool argument or result: only the low byte means anything. The host's own results carry a
 * pattern in the other three, as a compiler that sets AL alone may leave there, so that a caller
 * reading more than AL reads it wrong. */
typedef uint32_t HostBool;
#define HOST_TRUE(word) (((word) & 0xFFu) != 0)
#define HOST_BOOL(condition) ((condition) ? 0xA5A5A501u : 0xA5A5A500u)

/* The value of GetOldFloat, GetDefaultFloat and SetDefaultFloat. */
#if A3D_READING_VALUE_ACCESSORS
typedef double HostValue;
#else
typedef float HostValue;
#endif
/* SetChannelInterfaceType's record, by reference (a pointer to it) or by value; HOST_INTERFACE_ARG
 * makes either from a pointer to the record. */
#if A3D_READING_SET_CHANNEL_INTERFACE_TYPE
#define HOST_INTERFACE_TYPE ChannelType
#define HOST_INTERFACE_ARG(pointer) (*(pointer))
#else
#define HOST_INTERFACE_TYPE const ChannelType*
#define HOST_INTERFACE_ARG(pointer) (pointer)
#endif

/* A3d_Channel's virtual table: slot 0 the deleting destructor, then the operations in the
 * host's order. */
typedef struct A3d_ChannelVtable {
    void* (HOST_MEMBER* DeletingDestructor)(A3d_Channel* self, uint32_t flags);
    void (HOST_MEMBER* CallChannel)(A3d_Channel* self);
    void (HOST_MEMBER* OneTimeInitialize)(A3d_Channel* self);
    void (HOST_MEMBER* DoEvent)(A3d_Channel* self, int32_t event);
    ChannelType* (HOST_MEMBER* GetChannelType)(A3d_Channel* self, ChannelType* result);
    HostBool (HOST_MEMBER* SaveChannel)(A3d_Channel* self, A3dFileSaver* saver);
    HostBool (HOST_MEMBER* LoadChannel)(A3d_Channel* self, A3dFileLoader* loader, A3d_ChannelGroup* group);
    void (HOST_MEMBER* SetChannelInterfaceType)(A3d_Channel* self, HOST_INTERFACE_TYPE type);
    A3d_Channel* (HOST_MEMBER* GetChannelFromChannel)(A3d_Channel* self, int32_t index);
    uint32_t (HOST_MEMBER* GetTimeStamp)(A3d_Channel* self);
    void (HOST_MEMBER* SetTimeStamp)(A3d_Channel* self, uint32_t stamp);
    void (HOST_MEMBER* DoDependencyInit)(A3d_Channel* self, A3d_List* list);
    HostBool (HOST_MEMBER* CheckIndexNrRemoval)(A3d_Channel* self, int32_t index);
    A3d_Channel* (HOST_MEMBER* GetInternalChild)(A3d_Channel* self, int32_t index);
    HostBool (HOST_MEMBER* CheckPublicChannelInstanceRemoval)(A3d_Channel* self, A3d_Channel* instance);
    void (HOST_MEMBER* AddMetaData)(A3d_Channel* self, const char* key, const char* value);
    void (HOST_MEMBER* SetChannelGroup)(A3d_Channel* self, A3d_ChannelGroup* group);
    void* (HOST_MEMBER* GetFeedbackClass)(A3d_Channel* self);
    void (HOST_MEMBER* SetContextRenderCountName)(A3d_Channel* self, const char* name);
    const char* (HOST_MEMBER* GetContextRenderCountName)(A3d_Channel* self);
} A3d_ChannelVtable;

/* Aco_FloatChannel's: A3d_Channel's twenty slots, then its own seven. */
typedef struct Aco_FloatChannelVtable {
    A3d_ChannelVtable channel;
    float (HOST_MEMBER* GetFloat)(A3d_Channel* self);
    HostValue (HOST_MEMBER* GetOldFloat)(A3d_Channel* self);
    void (HOST_MEMBER* SetFloat)(A3d_Channel* self, float value);
    HostValue (HOST_MEMBER* GetDefaultFloat)(A3d_Channel* self);
    void (HOST_MEMBER* SetDefaultFloat)(A3d_Channel* self, HostValue value);
    HostBool (HOST_MEMBER* GetDefaultFloatSetting)(A3d_Channel* self);
    void (HOST_MEMBER* SetDefaultFloatSetting)(A3d_Channel* self, HostBool on);
} Aco_FloatChannelVtable;

#define A3D_CHANNEL_SLOTS 20
#define ACO_FLOAT_CHANNEL_SLOTS 27
#define HOST_SLOT_OF(table, member) (offsetof(table, member) / sizeof(void*))

_Static_assert(sizeof(void*) == 4, "the host's layout is that of 32-bit Windows");
_Static_assert(sizeof(ChannelGuid) == 16, "GUID");
_Static_assert(sizeof(ChannelType) == 132, "ChannelType");
_Static_assert(offsetof(ChannelType, typeGuid) == 80 && offsetof(ChannelType, baseTypeGuid) == 96 &&
                   offsetof(ChannelType, hostWords) == 112, "ChannelType fields");
_Static_assert(sizeof(ChildCreation) == 264, "ChildCreation");
_Static_assert(offsetof(ChildCreation, childIndex) == 132 && offsetof(ChildCreation, hostFlagA) == 136 &&
                   offsetof(ChildCreation, description) == 138 && offsetof(ChildCreation, spareGuid) == 240 &&
                   offsetof(ChildCreation, spareInteger) == 256 && offsetof(ChildCreation, slotMode) == 260,
               "ChildCreation fields");
_Static_assert(sizeof(ShowDebugMessage) == 4, "a sink is 4 bytes");
_Static_assert(sizeof(A3d_Channel) == 40, "A3d_Channel");
_Static_assert(offsetof(A3d_Channel, debugSink) == 4 && offsetof(A3d_Channel, infoSink) == 8 &&
                   offsetof(A3d_Channel, warningSink) == 12 && offsetof(A3d_Channel, state) == 16,
               "the sinks, then the host's 24 bytes");
_Static_assert(sizeof(Aco_FloatChannel) == 44 && offsetof(Aco_FloatChannel, currentValue) == 40, "Aco_FloatChannel");
_Static_assert(sizeof(A3d_ChannelVtable) == A3D_CHANNEL_SLOTS * 4, "twenty slots");
_Static_assert(HOST_SLOT_OF(A3d_ChannelVtable, GetChannelType) == 4 && HOST_SLOT_OF(A3d_ChannelVtable, SaveChannel) == 5 &&
                   HOST_SLOT_OF(A3d_ChannelVtable, SetChannelInterfaceType) == 7 &&
                   HOST_SLOT_OF(A3d_ChannelVtable, GetTimeStamp) == 9 &&
                   HOST_SLOT_OF(A3d_ChannelVtable, DoDependencyInit) == 11 &&
                   HOST_SLOT_OF(A3d_ChannelVtable, GetContextRenderCountName) == 19,
               "A3d_Channel's slot order");
_Static_assert(sizeof(Aco_FloatChannelVtable) == ACO_FLOAT_CHANNEL_SLOTS * 4 &&
                   HOST_SLOT_OF(Aco_FloatChannelVtable, GetFloat) == 20 &&
                   HOST_SLOT_OF(Aco_FloatChannelVtable, SetFloat) == 22 &&
                   HOST_SLOT_OF(Aco_FloatChannelVtable, SetDefaultFloatSetting) == 26,
               "Aco_FloatChannel's slot order");

#define CHANNEL_TABLE(channel) ((channel)->vtable)
#define FLOAT_TABLE(channel) ((const Aco_FloatChannelVtable*)(channel)->vtable)

/* ---- HighPoly's exports ---- */

ChannelType* HOST_MEMBER ChannelType_Construct(ChannelType* self) HOST_NAME("??0ChannelType@@QAE@XZ");

A3d_Channel* HOST_MEMBER A3d_Channel_Construct(A3d_Channel* self) HOST_NAME("??0A3d_Channel@@QAE@XZ");
A3d_Channel* HOST_MEMBER A3d_Channel_Copy(A3d_Channel* self, const A3d_Channel* other) HOST_NAME("??0A3d_Channel@@QAE@ABV0@@Z");
A3d_Channel* HOST_MEMBER A3d_Channel_Assign(A3d_Channel* self, const A3d_Channel* other)
    HOST_NAME("??4A3d_Channel@@QAEAAV0@ABV0@@Z");
void HOST_MEMBER A3d_Channel_Destruct(A3d_Channel* self) HOST_NAME("??1A3d_Channel@@UAE@XZ");

void HOST_MEMBER A3d_Channel_CallChannel(A3d_Channel* self) HOST_NAME("?CallChannel@A3d_Channel@@UAEXXZ");
void HOST_MEMBER A3d_Channel_OneTimeInitialize(A3d_Channel* self) HOST_NAME(HOST_NAME_OneTimeInitialize);
void HOST_MEMBER A3d_Channel_DoEvent(A3d_Channel* self, int32_t event) HOST_NAME(HOST_NAME_DoEvent);
ChannelType* HOST_MEMBER A3d_Channel_GetChannelType(A3d_Channel* self, ChannelType* result)
    HOST_NAME(HOST_NAME_GetChannelType);
HostBool HOST_MEMBER A3d_Channel_SaveChannel(A3d_Channel* self, A3dFileSaver* saver)
    HOST_NAME("?SaveChannel@A3d_Channel@@UAE_NAAVA3dFileSaver@@@Z");
HostBool HOST_MEMBER A3d_Channel_LoadChannel(A3d_Channel* self, A3dFileLoader* loader, A3d_ChannelGroup* group)
    HOST_NAME("?LoadChannel@A3d_Channel@@UAE_NAAVA3dFileLoader@@PAVA3d_ChannelGroup@@@Z");
void HOST_MEMBER A3d_Channel_SetChannelInterfaceType(A3d_Channel* self, HOST_INTERFACE_TYPE type)
    HOST_NAME(HOST_NAME_SetChannelInterfaceType);
A3d_Channel* HOST_MEMBER A3d_Channel_GetChannelFromChannel(A3d_Channel* self, int32_t index)
    HOST_NAME(HOST_NAME_GetChannelFromChannel);
uint32_t HOST_MEMBER A3d_Channel_GetTimeStamp(A3d_Channel* self) HOST_NAME(HOST_NAME_GetTimeStamp);
void HOST_MEMBER A3d_Channel_SetTimeStamp(A3d_Channel* self, uint32_t stamp) HOST_NAME(HOST_NAME_SetTimeStamp);
void HOST_MEMBER A3d_Channel_DoDependencyInit(A3d_Channel* self, A3d_List* list)
    HOST_NAME("?DoDependencyInit@A3d_Channel@@UAEXPAVA3d_List@@@Z");
HostBool HOST_MEMBER A3d_Channel_CheckIndexNrRemoval(A3d_Channel* self, int32_t index)
    HOST_NAME(HOST_NAME_CheckIndexNrRemoval);
A3d_Channel* HOST_MEMBER A3d_Channel_GetInternalChild(A3d_Channel* self, int32_t index)
    HOST_NAME(HOST_NAME_GetInternalChild);
HostBool HOST_MEMBER A3d_Channel_CheckPublicChannelInstanceRemoval(A3d_Channel* self, A3d_Channel* instance)
    HOST_NAME(HOST_NAME_CheckPublicChannelInstanceRemoval);
void HOST_MEMBER A3d_Channel_AddMetaData(A3d_Channel* self, const char* key, const char* value)
    HOST_NAME(HOST_NAME_AddMetaData);
void HOST_MEMBER A3d_Channel_SetChannelGroup(A3d_Channel* self, A3d_ChannelGroup* group)
    HOST_NAME(HOST_NAME_SetChannelGroup);
void* HOST_MEMBER A3d_Channel_GetFeedbackClass(A3d_Channel* self) HOST_NAME(HOST_NAME_GetFeedbackClass);
void HOST_MEMBER A3d_Channel_SetContextRenderCountName(A3d_Channel* self, const char* name)
    HOST_NAME(HOST_NAME_SetContextRenderCountName);
const char* HOST_MEMBER A3d_Channel_GetContextRenderCountName(A3d_Channel* self)
    HOST_NAME(HOST_NAME_GetContextRenderCountName);

void HOST_MEMBER A3d_Channel_SetChannelName(A3d_Channel* self, const char* name) HOST_NAME("?SetChannelName@A3d_Channel@@QAEXPBD@Z");
const char* HOST_MEMBER A3d_Channel_GetChannelName(const A3d_Channel* self) HOST_NAME("?GetChannelName@A3d_Channel@@QBEPBDXZ");
void HOST_MEMBER A3d_Channel_SetChildCreationCount(A3d_Channel* self, int32_t count)
    HOST_NAME("?SetChildCreationCount@A3d_Channel@@QAEXH@Z");
void HOST_MEMBER A3d_Channel_SetChildCreateType(A3d_Channel* self, ChildCreation definition, int32_t slot)
    HOST_NAME("?SetChildCreateType@A3d_Channel@@QAEXUChildCreation@@H@Z");
A3d_Channel* HOST_MEMBER A3d_Channel_GetChild(const A3d_Channel* self, int32_t index) HOST_NAME("?GetChild@A3d_Channel@@QBEPAV1@H@Z");
int32_t HOST_MEMBER A3d_Channel_GetChildCount(const A3d_Channel* self) HOST_NAME("?GetChildCount@A3d_Channel@@QBEHXZ");
A3d_Channel* HOST_MEMBER A3d_Channel_GetChildFromLinkPosition(const A3d_Channel* self, int32_t slot, int32_t n)
    HOST_NAME("?GetChildFromLinkPosition@A3d_Channel@@QBEPAV1@HH@Z");
void HOST_MEMBER A3d_Channel_AddDLLDepend(A3d_Channel* self, const char* name, A3d_List* list)
    HOST_NAME(HOST_NAME_AddDLLDepend);
HostBool HOST_MEMBER A3d_Channel_CheckRenderCount(A3d_Channel* self) HOST_NAME(HOST_NAME_CheckRenderCount);

void HOST_MEMBER ShowDebugMessage_Text(const ShowDebugMessage* self, const char* text) HOST_NAME("??RShowDebugMessage@@QBEXPBD@Z");
void HOST_MEMBER ShowDebugMessage_TextText(const ShowDebugMessage* self, const char* text, const char* second)
    HOST_NAME("??RShowDebugMessage@@QBEXPBD0@Z");
void HOST_MEMBER ShowDebugMessage_TextInteger(const ShowDebugMessage* self, const char* text, int32_t number)
    HOST_NAME(HOST_NAME_SinkInteger);
void HOST_MEMBER ShowDebugMessage_TextFloat(const ShowDebugMessage* self, const char* text, float number)
    HOST_NAME("??RShowDebugMessage@@QBEXPBDM@Z");

/* ---- The Value library's exports ---- */

A3d_Channel* HOST_MEMBER Aco_FloatChannel_Construct(A3d_Channel* self) HOST_NAME("??0Aco_FloatChannel@@QAE@XZ");
A3d_Channel* HOST_MEMBER Aco_FloatChannel_Copy(A3d_Channel* self, const A3d_Channel* other)
    HOST_NAME("??0Aco_FloatChannel@@QAE@ABV0@@Z");
A3d_Channel* HOST_MEMBER Aco_FloatChannel_Assign(A3d_Channel* self, const A3d_Channel* other)
    HOST_NAME("??4Aco_FloatChannel@@QAEAAV0@ABV0@@Z");
void HOST_MEMBER Aco_FloatChannel_Destruct(A3d_Channel* self) HOST_NAME("??1Aco_FloatChannel@@UAE@XZ");
#if !A3D_READING_VALUE_CALL_CHANNEL
void HOST_MEMBER Aco_FloatChannel_CallChannel(A3d_Channel* self) HOST_NAME(HOST_NAME_ValueCallChannel);
#define VALUE_CALL_CHANNEL Aco_FloatChannel_CallChannel
#else
/* The Value library keeps A3d_Channel's, which runs a value channel's GetFloat. */
#define VALUE_CALL_CHANNEL A3d_Channel_CallChannel
#endif
float HOST_MEMBER Aco_FloatChannel_GetFloat(A3d_Channel* self) HOST_NAME("?GetFloat@Aco_FloatChannel@@UAEMXZ");
HostValue HOST_MEMBER Aco_FloatChannel_GetOldFloat(A3d_Channel* self) HOST_NAME(HOST_NAME_GetOldFloat);
void HOST_MEMBER Aco_FloatChannel_SetFloat(A3d_Channel* self, float value) HOST_NAME("?SetFloat@Aco_FloatChannel@@UAEXM@Z");
HostValue HOST_MEMBER Aco_FloatChannel_GetDefaultFloat(A3d_Channel* self) HOST_NAME(HOST_NAME_GetDefaultFloat);
void HOST_MEMBER Aco_FloatChannel_SetDefaultFloat(A3d_Channel* self, HostValue value)
    HOST_NAME(HOST_NAME_SetDefaultFloat);
HostBool HOST_MEMBER Aco_FloatChannel_GetDefaultFloatSetting(A3d_Channel* self)
    HOST_NAME(HOST_NAME_GetDefaultFloatSetting);
void HOST_MEMBER Aco_FloatChannel_SetDefaultFloatSetting(A3d_Channel* self, HostBool on)
    HOST_NAME(HOST_NAME_SetDefaultFloatSetting);

/* ---- The host types' GUIDs ---- */

#define HOST_GUID(d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}
#define ANY_TYPE_GUID HOST_GUID(0x11111111, 0x1111, 0x1111, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11)
#define VALUE_TYPE_GUID HOST_GUID(0xBE69CCC4, 0xCFC1, 0x4362, 0xAC, 0x81, 0x76, 0x7D, 0x19, 0x9B, 0xBF, 0xC3)
#define TEXT_TYPE_GUID HOST_GUID(0x6E6FB247, 0x4627, 0x4FBE, 0x89, 0x73, 0x48, 0x34, 0x4F, 0x23, 0x88, 0x1E)
#define BUFFER_TYPE_GUID HOST_GUID(0xE34823CE, 0x646E, 0x46FE, 0x8B, 0x36, 0x0B, 0x94, 0x83, 0xAB, 0xB6, 0xF5)
#define VECTOR_TYPE_GUID HOST_GUID(0x9D045960, 0xEAC2, 0x4C40, 0x9B, 0xBF, 0x10, 0xF3, 0x2F, 0x7F, 0xA3, 0x05)
#define MATRIX_TYPE_GUID HOST_GUID(0x2F605354, 0x314D, 0x4775, 0x86, 0xE4, 0x1F, 0x73, 0x35, 0x50, 0xB2, 0x27)
#define TEXTURE_TYPE_GUID HOST_GUID(0xBC052C38, 0x2D5D, 0x4F0C, 0xA0, 0xCA, 0x65, 0x4D, 0x0A, 0xFC, 0x58, 0x4A)
