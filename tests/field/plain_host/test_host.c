/*
 * Finds the host object, loads the plug-in libraries, and makes, links and ends channel instances
 * through their vtables. Everything about a plug-in hangs on one index, shared by pluginCases and
 * the three tables LoadPlugins fills. FindHost must run before anything that reads `host`, and
 * LoadPlugins before NewInstance. The line functions search the host's record of sink output,
 * which ForgetLines empties. Helpers that take a file and line report a failure at the test's own
 * line.
 */
#include "test_host.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Null until FindHost has run; the functions below follow it without a check. */
PlainHost* host = NULL;

/* A constructed channel carries the pointer to its host, so a short-lived probe is enough to learn
   it. The pointer is copied out before the probe is destructed and serves for the rest of the run. */
void FindHost(void) {
    A3d_Channel probe;
    A3d_Channel_Construct(&probe);
    host = probe.host;
    A3d_Channel_Destruct(&probe);
}

/* ---- The seven plug-ins, with the slots each defines ---- */

static const SlotExpectation packetsmithSlots[] = {
    {"Buffer", GUID_BUFFER, 0, 0, "OUT OSC message (Buffer)"},
    {"Text", GUID_TEXT, 1, 1, "IN OSC Address Pattern"},
    {"WOZU?", GUID_ANY, -1, 1, "IN OSC argument (any type)"},
    {"Text", GUID_TEXT, 3, 1, "OUT OSC Type Tag (optional, Value)"},
};

static const SlotExpectation harkportSlots[] = {
    {"Text", GUID_TEXT, 0, 1, "IN local IP address"},
    {"Value", GUID_VALUE, 1, 1, "IN local port"},
    {"Value", GUID_VALUE, 2, 1, "IN decodeMode (value)"},
    {"Text", GUID_TEXT, 3, 0, "OUT Argument (Text)"},
    {"Value", GUID_VALUE, 4, 0, "OUT Argument (Value)"},
    {"Value Vector", GUID_VECTOR, 5, 0, "OUT Argument (Vector)"},
    {"Matrix", GUID_MATRIX, 6, 0, "OUT Argument (matrix)"},
    {"Text", GUID_TEXT, 7, 0, "OUT OSC Address Pattern (Text)"},
    {"Text", GUID_TEXT, 8, 0, "OUT sender IP address (text)"},
    {"Value", GUID_VALUE, 9, 0, "OUT sender port (value)"},
};

/* The types and modes match Harkport's slot by slot except at slot 7, which is a buffer here and a
   text there. */
static const SlotExpectation portcatchSlots[] = {
    {"Text", GUID_TEXT, 0, 1, "IN local IP address"},
    {"Value", GUID_VALUE, 1, 1, "IN local port"},
    {"Value", GUID_VALUE, 2, 1, "IN interpretation decodeMode (value)"},
    {"Text", GUID_TEXT, 3, 0, "OUT data (text)"},
    {"Value", GUID_VALUE, 4, 0, "OUT data (value)"},
    {"Value Vector", GUID_VECTOR, 5, 0, "OUT data (vector)"},
    {"Matrix", GUID_MATRIX, 6, 0, "OUT data (matrix)"},
    {"Buffer", GUID_BUFFER, 7, 0, "OUT bufffer"},
    {"Text", GUID_TEXT, 8, 0, "OUT sender IP address (text)"},
    {"Value", GUID_VALUE, 9, 0, "OUT sender port (value)"},
};

/* The types follow Portcatch's first eight slots in order, but the data slots 3 to 7 have mode 1
   here and mode 0 there. */
static const SlotExpectation portflingSlots[] = {
    {"Text", GUID_TEXT, 0, 1, "IN remote IP address"},
    {"Value", GUID_VALUE, 1, 1, "IN remote port"},
    {"Value", GUID_VALUE, 2, 1, "IN interpretation encodeMode (value)"},
    {"Text", GUID_TEXT, 3, 1, "IN data (text)"},
    {"Value", GUID_VALUE, 4, 1, "IN data (value)"},
    {"Value Vector", GUID_VECTOR, 5, 1, "IN data (vector)"},
    {"Matrix", GUID_MATRIX, 6, 1, "IN  data (matrix)"},
    {"Buffer", GUID_BUFFER, 7, 1, "IN buffer"},
};

/* A child index other than -1 equals the row's position: the two argument rows carry -1, and the
   type tag after them is 4 again. */
static const SlotExpectation argsifterSlots[] = {
    {"Buffer", GUID_BUFFER, 0, 2, "IN OSC Message (Buffer)"},
    {"Text", GUID_TEXT, 1, 1, "OUT OSC Address Pattern (Text)"},
    {"Text", GUID_TEXT, -1, 1, "OUT OSC Argument (Text)"},
    {"Value", GUID_VALUE, -1, 0, "OUT OSC Argument (Value)"},
    {"Text", GUID_TEXT, 4, 1, "OUT OSC Type Tag (optional, Value)"},
};

/* GUID_ANY goes with the name QUIBO here and with WOZU? in Packetsmith's table, so a type name
   cannot be derived from its GUID. */
static const SlotExpectation bundlesieveSlots[] = {
    {"Buffer", GUID_BUFFER, 0, 1, "IN OSC package (Buffer)"},
    {"Value", GUID_VALUE, 1, 0, "OUT budle time stamp(Value)"},
    {"Buffer", GUID_BUFFER, 2, 1, "OUT OSC Message Buffer"},
    {"Value", GUID_VALUE, 3, 2, "OUT Argsifter (Value)"},
    {"QUIBO", GUID_ANY, 4, 0, "OUT Processing tree (Any)"},
};

/* Tests link children by these numbers: WriteEveryPixel puts row and col at 1 and 2 and the four
   colours at 3 to 6. */
static const SlotExpectation dotdabberSlots[] = {
    {"Texture", GUID_TEXTURE, 0, 1, "Target Texture"}, {"Value", GUID_VALUE, 1, 1, "row"},
    {"Value", GUID_VALUE, 2, 1, "col"},                {"Value", GUID_VALUE, 3, 1, "R"},
    {"Value", GUID_VALUE, 4, 1, "G"},                  {"Value", GUID_VALUE, 5, 1, "B"},
    {"Value", GUID_VALUE, 6, 1, "A"},
};

/* Fills two neighbouring members, slots and slotCount. The argument must be the array itself,
   since sizeof a pointer would give a wrong count. */
#define SLOTS(table) table, (int32_t)(sizeof table / sizeof table[0])

/* The rows must stay in the order of the enum in test_host.h, which indexes them. The name is also
   the library's file name without ".dll". */
const PluginCase pluginCases[PLUGIN_COUNT] = {
    {"Packetsmith", "19686054-24D9-4BE2-A2B0-E4B24FD73461", 1, 0, NULL, SLOTS(packetsmithSlots)},
    {"Harkport", "8CD5C5D4-1F75-4CCD-8742-7F1B9A605139", 1, 1, "Harkport: destructor call ...", SLOTS(harkportSlots)},
    {"Portcatch", "540F1B17-C43A-49A5-9E0B-A340D756264B", 1, 1, "Portcatch: destructor call ...", SLOTS(portcatchSlots)},
    {"Portfling", "790686C7-9046-42B5-91E9-B6198E9A548A", 1, 1, "Portfling: destructor call ...", SLOTS(portflingSlots)},
    {"Argsifter", "D14EE876-1A64-4C3C-94B6-D8C93024C604", 1, 1, NULL, SLOTS(argsifterSlots)},
    {"Bundlesieve", "69C1AC0E-D602-40B9-BC69-6E49C66B9E33", 1, 1, NULL, SLOTS(bundlesieveSlots)},
    {"Dotdabber", "5A36BDD9-07F7-48D7-BD52-40021BB94250", 0, 0, "Dotdabber: DESTRUCTOR CALLED ", SLOTS(dotdabberSlots)},
};

/* All three are indexed like pluginCases. A module can be set while an entry point is null, when
   the library loaded but lacks that export. */
static HMODULE modules[PLUGIN_COUNT];
static GetTypeEntry getTypes[PLUGIN_COUNT];
static InitDllEntry initDlls[PLUGIN_COUNT];

/* A library that fails is reported and passed over, so the others still load and their tests can
   run. The lower count then fails PluginsLoadBesideTheHost. */
int LoadPlugins(void) {
    int loaded = 0;
    for (int i = 0; i < PLUGIN_COUNT; ++i) {
        char file[64];
        snprintf(file, sizeof file, "%s.dll", pluginCases[i].name);
        /* A bare file name: the loader looks in the program's own folder first. */
        modules[i] = LoadLibraryA(file);
        if (!modules[i]) {
            printf("%s does not load: error %lu\n", file, (unsigned long)GetLastError());
            continue;
        }
        getTypes[i] = (GetTypeEntry)(void*)GetProcAddress(modules[i], "GetType");
        initDlls[i] = (InitDllEntry)(void*)GetProcAddress(modules[i], "InitDLL");
        /* The module stays in its table although it is not counted, so UnloadPlugins still frees
           it. */
        if (!getTypes[i] || !initDlls[i]) {
            printf("%s lacks GetType or InitDLL\n", file);
            continue;
        }
        ++loaded;
    }
    return loaded;
}

/* Instances must be ended before this, because their code lies in the libraries being freed.
   Clearing the tables turns a later NewInstance into a failed check instead of a call into
   unloaded code. */
void UnloadPlugins(void) {
    for (int i = PLUGIN_COUNT - 1; i >= 0; --i) {
        if (modules[i]) FreeLibrary(modules[i]);
        modules[i] = NULL;
        getTypes[i] = NULL;
        initDlls[i] = NULL;
    }
}

/* `plugin` must be one of the enum's values below PLUGIN_COUNT; it is not range checked. */
GetTypeEntry GetTypeOf(int plugin) {
    if (!getTypes[plugin]) CheckFail(__FILE__, __LINE__, "%s is not loaded", pluginCases[plugin].name);
    return getTypes[plugin];
}

InitDllEntry InitDllOf(int plugin) {
    if (!initDlls[plugin]) CheckFail(__FILE__, __LINE__, "%s is not loaded", pluginCases[plugin].name);
    return initDlls[plugin];
}

/* Both entry points are fetched before either is tested, so a library that did not load gives two
   failed checks. */
A3d_Channel* NewInstance(int plugin) {
    GetTypeEntry getType = GetTypeOf(plugin);
    InitDllEntry initDll = InitDllOf(plugin);
    if (!getType || !initDll) return NULL;
    A3d_Channel* instance = initDll();
    if (!instance) {
        CheckFail(__FILE__, __LINE__, "%s's InitDLL gave no instance", pluginCases[plugin].name);
        return NULL;
    }
    CHANNEL_TABLE(instance)->SetChannelInterfaceType(instance, HOST_INTERFACE_ARG(getType()));
    return instance;
}

/* Null is accepted, so a test can end what NewInstance failed to make without asking first. */
void EndInstance(A3d_Channel* instance) {
    if (!instance) return;
    int32_t before = host->liveCount;
    /* Bit 0 of the flags tells the deleting destructor to free the memory too. From here on the
       pointer may be compared but not followed. */
    void* result = CHANNEL_TABLE(instance)->DeletingDestructor(instance, 1u);
    CHECK(result == (void*)instance);
    /* The host base's destructor took the channel out of the host's list. */
    CHECK_INT(host->liveCount, before - 1);
}

/* For channels built on Aco_FloatChannel only. Dotdabber, whose valueChannel is 0, is driven
   through Run. */
float Evaluate(A3d_Channel* channel) { return FLOAT_TABLE(channel)->GetFloat(channel); }

void Run(A3d_Channel* channel) { CHANNEL_TABLE(channel)->CallChannel(channel); }

/* Up to 400 tries with 5 ms between them, roughly two seconds of waiting. A return of 0 means that
   no other answer came, and each try is a full evaluation with its side effects. */
float EvaluateUntilAnswer(A3d_Channel* channel) {
    float answer = 0.0f;
    for (int tries = 0; tries < 400; ++tries) {
        answer = Evaluate(channel);
        if (answer != 0.0f) break;
        Sleep(5);
    }
    return answer;
}

void LinkChecked(const char* file, int line, A3d_Channel* parent, int32_t slot, A3d_Channel* child) {
    /* A null from a failed NewInstance ends here as a failed check and never reaches the host. */
    if (!parent || !child) {
        CheckFail(file, line, "nothing to link at slot %d", (int)slot);
        return;
    }
    HostLinkResult result = host->Link(parent, slot, child);
    if (result != LINK_DONE)
        CheckFail(file, line, "%s refused %s at slot %d (%d)", A3d_Channel_GetChannelName(parent),
                  A3d_Channel_GetChannelName(child), (int)slot, (int)result);
}

/* ---- GUIDs ---- */

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/* Takes two hex digits per byte and skips hyphens between pairs, so 32 bare digits parse as well.
   Returns 1, or 0 with `guid` left untouched. */
int ParseGuid(const char* text, ChannelGuid* guid) {
    uint8_t bytes[16];
    int count = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '-') continue;
        int high = HexDigit(p[0]);
        /* An odd last digit has the terminator after it; that gives -1 and fails before the loop
           could step past the end. */
        int low = p[1] ? HexDigit(p[1]) : -1;
        /* Testing the count before the store makes a 17th pair fail instead of writing beyond
           `bytes`. */
        if (high < 0 || low < 0 || count == 16) return 0;
        bytes[count++] = (uint8_t)(high * 16 + low);
        ++p;
    }
    if (count != 16) return 0;
    /* The first three fields are integers written high byte first, so they are put together by
       shifts and not copied: BE69CCC4-CFC1-4362 gives 0xBE69CCC4, 0xCFC1 and 0x4362. The last
       eight bytes keep the order of the text. */
    guid->data1 = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
    guid->data2 = (uint16_t)(bytes[4] << 8 | bytes[5]);
    guid->data3 = (uint16_t)(bytes[6] << 8 | bytes[7]);
    memcpy(guid->data4, bytes + 8, 8);
    return 1;
}

/* 37 is 32 digits, 4 hyphens and the terminator. */
void GuidText(const ChannelGuid* guid, char text[37]) {
    snprintf(text, 37, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)guid->data1, (unsigned)guid->data2,
             (unsigned)guid->data3, guid->data4[0], guid->data4[1], guid->data4[2], guid->data4[3], guid->data4[4],
             guid->data4[5], guid->data4[6], guid->data4[7]);
}

/* The comparison is of text, so `expected` needs upper-case digits and hyphens in place, as the
   GUID_ macros have them. */
void CheckGuid(const char* file, int line, const char* expression, const ChannelGuid* actual, const char* expected) {
    char text[37];
    GuidText(actual, text);
    if (strcmp(text, expected) != 0) CheckFail(file, line, "%s: %s is not %s", expression, text, expected);
}

/* ---- Lines ---- */

void ForgetLines(void) {
    /* Only the counts are reset. Old entries stay in the array, but the searches stop at
       lineCount; an index found earlier no longer means anything. */
    host->lineCount = 0;
    host->linesLost = 0;
}

void PrintLines(void) {
    static const char* const levels[] = {"debug", "info", "warning"};
    printf("    the sinks' lines:\n");
    for (int i = 0; i < host->lineCount; ++i) {
        const HostLine* line = &host->lines[i];
        printf("    %2d %-7s form %d [%s] \"%s\"\n", i, line->level >= 0 && line->level <= 2 ? levels[line->level] : "?",
               (int)line->form, line->channelName, line->text);
    }
    if (host->linesLost) printf("    (%d more lines were lost)\n", (int)host->linesLost);
}

/* A line holds both parts joined, with the length of the first in `split`. For "intern width  = "
   and "8" the split must be 16 and the text from there exactly "8"; the same text divided
   elsewhere does not match. */
int FindLine(int from, int32_t level, int32_t form, const char* first, const char* second) {
    size_t split = strlen(first);
    for (int i = from < 0 ? 0 : from; i < host->lineCount; ++i) {
        const HostLine* line = &host->lines[i];
        if (line->level != level || line->form != form || line->split != (int32_t)split) continue;
        if (strncmp(line->text, first, split) == 0 && strcmp(line->text + split, second) == 0) return i;
    }
    return -1;
}

/* Compares the joined text, so a line written in two parts counts when both together equal `text`. */
int CountLines(int32_t level, const char* text) {
    int count = 0;
    for (int i = 0; i < host->lineCount; ++i) count += host->lines[i].level == level && strcmp(host->lines[i].text, text) == 0;
    return count;
}

int CountLinesStartingWith(const char* prefix) {
    int count = 0;
    for (int i = 0; i < host->lineCount; ++i) count += strncmp(host->lines[i].text, prefix, strlen(prefix)) == 0;
    return count;
}

/* Searches from the first line, so output from earlier in the test also satisfies it; call
   ForgetLines first to ask about later output alone. The index returned lets FindLine go on from
   the next line. */
int CheckLine(const char* file, int line, int32_t level, int32_t form, const char* first, const char* second) {
    int index = FindLine(0, level, form, first, second);
    if (index < 0) CheckFail(file, line, "no line \"%s\" + \"%s\" (sink %d, form %d)", first, second, (int)level, (int)form);
    return index;
}
