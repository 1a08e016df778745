/* What the tests share: the host they run in, the seven plug-in libraries loaded beside it, the
 * instances made and ended as the host makes and ends them, and the lines the sinks wrote. */
#pragma once

#include "check.h"
#include "data_channels.h"
#include "host_state.h"

/* The host the test program runs: HighPoly's own, reached through a channel it constructed. */
extern PlainHost* host;
void FindHost(void);

/* One slot as a plug-in defines it. */
typedef struct SlotExpectation {
    const char* typeName;
    const char* typeGuid; /* registry form */
    int32_t childIndex;
    int32_t slotMode;
    const char* description;
} SlotExpectation;

typedef struct PluginCase {
    const char* name;
    const char* typeGuid;
    int valueChannel;      /* built on Aco_FloatChannel, else on A3d_Channel */
    int countsInstances;   /* writes "instance= " with its number */
    const char* destructorLine;
    const SlotExpectation* slots;
    int32_t slotCount;
} PluginCase;

enum { PACKETSMITH, HARKPORT, PORTCATCH, PORTFLING, ARGSIFTER, BUNDLESIEVE, DOTDABBER, PLUGIN_COUNT };
extern const PluginCase pluginCases[PLUGIN_COUNT];

#define GUID_ANY "11111111-1111-1111-1111-111111111111"
#define GUID_VALUE "BE69CCC4-CFC1-4362-AC81-767D199BBFC3"
#define GUID_TEXT "6E6FB247-4627-4FBE-8973-48344F23881E"
#define GUID_BUFFER "E34823CE-646E-46FE-8B36-0B9483ABB6F5"
#define GUID_VECTOR "9D045960-EAC2-4C40-9BBF-10F32F7FA305"
#define GUID_MATRIX "2F605354-314D-4775-86E4-1F733550B227"
#define GUID_TEXTURE "BC052C38-2D5D-4F0C-A0CA-654D0AFC584A"

/* Loads the seven libraries from the program's own folder, where their copies lie beside this
 * host's two libraries. Each one that fails is reported on the output; the count loaded is
 * returned. */
int LoadPlugins(void);
void UnloadPlugins(void);
/* The library's entry points, or null (with a failed check) when it did not load. */
typedef ChannelType* (__cdecl* GetTypeEntry)(void);
typedef A3d_Channel* (__cdecl* InitDllEntry)(void);
GetTypeEntry GetTypeOf(int plugin);
InitDllEntry InitDllOf(int plugin);

/* A new instance as the host makes one: InitDLL, then SetChannelInterfaceType with the type
 * record GetType gives. Null, with a failed check, when there is none. */
A3d_Channel* NewInstance(int plugin);
/* Ends an instance as the host does: the deleting destructor in slot 0 with flags 1. Checks that
 * it returned the instance and that the host base's destructor ran. */
void EndInstance(A3d_Channel* instance);

/* The value channel operations and CallChannel, by slot. */
float Evaluate(A3d_Channel* channel);
void Run(A3d_Channel* channel);
/* Evaluates `channel` until it answers something other than 0, a bounded number of times with a
 * pause between; its last answer. */
float EvaluateUntilAnswer(A3d_Channel* channel);
/* Links `child` at `slot` of `parent`, with a failed check when the host refuses. */
#define LINK(parent, slot, child) LinkChecked(__FILE__, __LINE__, (A3d_Channel*)(parent), (slot), (A3d_Channel*)(child))
void LinkChecked(const char* file, int line, A3d_Channel* parent, int32_t slot, A3d_Channel* child);

/* GUIDs in registry form. */
int ParseGuid(const char* text, ChannelGuid* guid);
void GuidText(const ChannelGuid* guid, char text[37]);
#define CHECK_GUID(actual, expectedText) CheckGuid(__FILE__, __LINE__, #actual, &(actual), (expectedText))
void CheckGuid(const char* file, int line, const char* expression, const ChannelGuid* actual, const char* expected);

/* The lines the sinks wrote since the test began. */
void ForgetLines(void);
void PrintLines(void);
/* The index of the first line from `from` on with this sink, call form and two parts (the
 * second empty for the text-only form), or -1. */
int FindLine(int from, int32_t level, int32_t form, const char* first, const char* second);
/* How many lines of this sink are exactly `text`, whatever their form. */
int CountLines(int32_t level, const char* text);
/* How many lines of any sink begin with `prefix`. */
int CountLinesStartingWith(const char* prefix);
#define CHECK_LINE(level, form, first, second) CheckLine(__FILE__, __LINE__, (level), (form), (first), (second))
int CheckLine(const char* file, int line, int32_t level, int32_t form, const char* first, const char* second);
