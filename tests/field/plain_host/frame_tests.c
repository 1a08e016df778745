/* What every plug-in shares, as this host sees it: the type record, the instances with their
 * banner, numbers and slots, the dependencies, persistence and the destructor, for all seven. */
#include <stdlib.h>
#include <string.h>

#include "plain_host_tests.h"
#include "test_host.h"

/* The compiler's date form: three-letter English month, day padded with a blank, four-digit year. */
static int IsBuildDate(const char* text) {
    /* The twelve names run together without a gap, so month m begins at 3 * m: "Mar" is m = 2 and
       begins at 6. Stepping by whole months keeps a text that straddles two names, such as "anF",
       from matching. */
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    /* The length comes first because the indexes below reach up to text[10]; with eleven
       characters known to be there, none of them reads past the text. */
    if (strlen(text) != 11 || text[3] != ' ' || text[6] != ' ') return 0;
    int month = 0;
    for (int m = 0; m < 12; ++m) month = month || strncmp(text, months + 3 * m, 3) == 0;
    /* A day below ten has its blank at 4 and its digit at 5, as in "Jan  5 2011". This looks at
       the form alone, not at whether the month has such a day. */
    int digits = (text[4] == ' ' || (text[4] >= '0' && text[4] <= '3')) && text[5] >= '0' && text[5] <= '9';
    for (int i = 7; i < 11; ++i) digits = digits && text[i] >= '0' && text[i] <= '9';
    return month && digits;
}

void TypeRecordsNameTheirTypes(void) {
    for (int p = 0; p < PLUGIN_COUNT; ++p) {
        const PluginCase* plugin = &pluginCases[p];
        GetTypeEntry getType = GetTypeOf(p);
        if (!getType) continue;
        ChannelType* type = getType();
        CHECK(type != NULL);
        if (!type) continue;
        /* A second call must give the same address: the record is one lasting object, not a new
           one for each caller. */
        CHECK(getType() == type);
        CHECK_TEXT(type->typeName, plugin->name);
        /* strnlen keeps the search inside the field even if the name fills it. From the name's end
           on, the bytes must be zero, so that leftovers behind a short name are noticed too. */
        size_t nameLength = strnlen(type->typeName, sizeof type->typeName);
        for (size_t i = nameLength; i < sizeof type->typeName; ++i) CHECK_INT(type->typeName[i], 0);
        CHECK_GUID(type->typeGuid, plugin->typeGuid);
        /* A Value plug-in gives the Value's GUID as its base type, and that lets it into a slot
           that wants a Value, since linking compares the base type as well. The other plug-in
           names its own type as its base. */
        CHECK_GUID(type->baseTypeGuid, plugin->valueChannel ? GUID_VALUE : plugin->typeGuid);
        /* GetType sets the third word to 1 and the fifth to 0; the others stay as this host's
         * ChannelType constructor made them when the library was loaded. */
        CHECK_INT(type->hostWords[0], HOST_WORD(0));
        CHECK_INT(type->hostWords[1], HOST_WORD(1));
        CHECK_INT(type->hostWords[2], 1);
        CHECK_INT(type->hostWords[3], HOST_WORD(3));
        CHECK_INT(type->hostWords[4], 0);
    }
}

void InstancesDefineTheirSlots(void) {
    ChannelGuid anyGuid, guid;
    /* A slot's definition is expected to keep the any-type GUID as its base type, as ChannelType's
       constructor left it; the plug-in puts in only the type's name and GUID. */
    ParseGuid(GUID_ANY, &anyGuid);
    for (int p = 0; p < PLUGIN_COUNT; ++p) {
        const PluginCase* plugin = &pluginCases[p];
        A3d_Channel* instance = NewInstance(p);
        if (!instance) continue;
        /* Built on this host's base: its constructor filled the host's words. */
        CHECK_INT(instance->signature, HOST_SIGNATURE);
        CHECK(instance->host == host);
        CHECK_INT(instance->debugSink.level, SINK_DEBUG);
        CHECK_INT(instance->infoSink.level, SINK_INFO);
        CHECK_INT(instance->warningSink.level, SINK_WARNING);
        CHECK_TEXT(A3d_Channel_GetChannelName(instance), plugin->name);
        /* The cast holds only for plug-ins built on Aco_FloatChannel, which begins with the
           A3d_Channel, so the table's flag has to be asked first. */
        if (plugin->valueChannel) CHECK_FLOAT(((Aco_FloatChannel*)instance)->currentValue, 0.0f);

        /* The record the host gave it back through GetChannelType, by the hidden pointer. */
        ChannelType type;
        /* The fill differs from the zeros and host words a real answer holds, so a byte that the
           call leaves unwritten cannot pass for a correct one. */
        memset(&type, 0xCC, sizeof type);
        CHECK(CHANNEL_TABLE(instance)->GetChannelType(instance, &type) == &type);
        CHECK_TEXT(type.typeName, plugin->name);
        CHECK_GUID(type.typeGuid, plugin->typeGuid);

        const HostChannelState* state = instance->state;
        CHECK(state != NULL);
        if (!state) continue;
        /* A new host state starts this at -1, so 0 shows that the plug-in did announce its slots,
           and announced none, before defining them one by one. */
        CHECK_INT(state->announcedSlots, 0);
        /* The host counts each definition it receives, while slotCount is the highest slot defined
           plus one. Slots 0, 1, 1 would give 3 and 2. A gap, as in 0, 0, 2, gives 3 for both and
           is found by the check of `defined` below. */
        CHECK_INT(state->definitionsReceived, plugin->slotCount);
        CHECK_INT(state->slotCount, plugin->slotCount);
        /* Both counts bound the loop: when they differ, which the check above has already
           reported, neither the expectations nor the host's slots are read past their end. */
        for (int32_t s = 0; s < plugin->slotCount && s < state->slotCount; ++s) {
            const SlotExpectation* expected = &plugin->slots[s];
            const ChildCreation* definition = &state->slots[s].definition;
            CHECK(state->slots[s].defined);
            CHECK_TEXT(definition->childType.typeName, expected->typeName);
            ParseGuid(expected->typeGuid, &guid);
            CHECK(memcmp(&definition->childType.typeGuid, &guid, sizeof guid) == 0);
            CHECK(memcmp(&definition->childType.baseTypeGuid, &anyGuid, sizeof guid) == 0);
            for (int w = 0; w < 5; ++w) CHECK_INT(definition->childType.hostWords[w], HOST_WORD(w));
            CHECK_INT(definition->childIndex, expected->childIndex);
            CHECK_INT(definition->hostFlagA, 0);
            CHECK_INT(definition->hostFlagB, 0);
            CHECK_TEXT(definition->description, expected->description);
            static const uint8_t zero[16] = {0};
            CHECK(memcmp(&definition->spareGuid, zero, sizeof zero) == 0);
            CHECK_INT(definition->spareInteger, 0);
            CHECK_INT(definition->slotMode, expected->slotMode);
            /* The checks above report only the failing expression; this adds which plug-in and
               slot it was. Leaving by break, not return, lets the instance still be ended. */
            if (CheckFailed()) {
                CheckFail(__FILE__, __LINE__, "in %s's slot %d", plugin->name, (int)s);
                break;
            }
        }
        EndInstance(instance);
    }
}

/* The number in an "instance= " line from `from` on, or -1. */
static int InstanceNumber(int from) {
    /* A split of 10 shows that the digits came as the call's number, right behind the ten
       characters of "instance= ". The first match wins, so a caller picks out one instance by
       passing the line count taken just before making it. */
    for (int i = from; i < host->lineCount; ++i) {
        const HostLine* line = &host->lines[i];
        if (line->level == SINK_DEBUG && line->form == FORM_TEXT_INTEGER && strncmp(line->text, "instance= ", 10) == 0 &&
            line->split == 10)
            return atoi(line->text + 10);
    }
    return -1;
}

/* Expects the log to have been emptied before this one instance was made. The fixed lines are
   searched for, and their neighbours are then read by position, so the order of the banner is
   checked along with its texts. */
static void CheckBanner(const PluginCase* plugin, const A3d_Channel* instance) {
    if (plugin->valueChannel) {
        int blank = CHECK_LINE(SINK_INFO, FORM_TEXT, " ", "");
        int named = CHECK_LINE(SINK_INFO, FORM_TEXT_TEXT, "Plug-in ", plugin->name);
        CHECK(blank >= 0 && named == blank + 1);
        /* Each call came with the address of the instance's own info sink as `this`. */
        if (named >= 0) CHECK(host->lines[named].channel == instance);
        if (named >= 0 && named + 1 < host->lineCount) {
            const HostLine* author = &host->lines[named + 1];
            CHECK_INT(author->level, SINK_INFO);
            CHECK_INT(author->form, FORM_TEXT_TEXT);
            /* The split is where the call's second text begins, so only that part is held against
               the date form and the author text before it is left alone. */
            if (!IsBuildDate(author->text + author->split))
                CheckFail(__FILE__, __LINE__, "%s's author line \"%s\" does not end with a build date", plugin->name, author->text);
        }
        CHECK_INT(CountLines(SINK_DEBUG, "vebose TRUE"), 0);
    } else {
        /* Dotdabber opens on the debug sink before it has its name. */
        int blank = CHECK_LINE(SINK_DEBUG, FORM_TEXT, " ", "");
        if (blank >= 0 && blank + 2 < host->lineCount) {
            const HostLine* author = &host->lines[blank + 1];
            const HostLine* optimal = &host->lines[blank + 2];
            size_t length = strlen(author->text);
            CHECK(strstr(author->text, plugin->name) != NULL);
            /* The length is tested first because stepping back eight characters from the end of a
               shorter text would point before its start. */
            CHECK(length >= 8 && strcmp(author->text + length - 8, "20110530") == 0);
            CHECK_TEXT(optimal->text, "optimal for small maps and for loops");
            CHECK(host->lines[blank].channel == instance);
            /* The host copies the channel's name into a line at the moment of writing. Empty names
               here therefore prove that the banner came before the name was set, although the
               instance has its name by now. */
            CHECK_TEXT(host->lines[blank].channelName, "");
            CHECK_TEXT(author->channelName, "");
            CHECK_TEXT(optimal->channelName, "");
        }
    }
}

void InstancesWriteBannerAndNumber(void) {
    for (int p = 0; p < PLUGIN_COUNT; ++p) {
        const PluginCase* plugin = &pluginCases[p];
        ForgetLines();
        A3d_Channel* first = NewInstance(p);
        if (!first) continue;
        CheckBanner(plugin, first);
        int firstNumber = InstanceNumber(0);
        /* The log goes on growing, so the line count marks where the next instance's lines begin;
           without it the search would find the first instance's number again. */
        int mark = host->lineCount;
        A3d_Channel* second = NewInstance(p);
        int secondNumber = InstanceNumber(mark);
        /* Ending the first before making the third tells the two ways of counting apart. If the
           first two got 1 and 2, a counter that only rises gives the third 3, while one that falls
           on destruction goes from 2 to 1 and gives 2 again. */
        EndInstance(first);
        mark = host->lineCount;
        A3d_Channel* third = NewInstance(p);
        int thirdNumber = InstanceNumber(mark);
        if (plugin->countsInstances) {
            CHECK(firstNumber >= 1);
            CHECK_INT(secondNumber, firstNumber + 1);
            /* Harkport counts its destroyed instances down again. */
            CHECK_INT(thirdNumber, p == HARKPORT ? firstNumber + 1 : firstNumber + 2);
        } else {
            CHECK_INT(CountLinesStartingWith("instance= "), 0);
        }
        EndInstance(second);
        EndInstance(third);
        /* All three instances are gone and the log was emptied before the first, so a line written
           once by each destructor must stand there three times. */
        if (plugin->destructorLine) CHECK_INT(CountLines(SINK_DEBUG, plugin->destructorLine), 3);
        if (p == DOTDABBER) CHECK_INT(CountLines(SINK_DEBUG, "... Texture gone ..."), 3);
        if (CheckFailed()) {
            CheckFail(__FILE__, __LINE__, "in %s", plugin->name);
            return;
        }
    }
}

void DependenciesAndPersistenceGoThroughTheBase(void) {
    static const char* const dependencies[] = {"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"};
    /* One zeroed saver for each plug-in, so that each starts at size 0. They are kept for the
       whole test because each plug-in after the first is offered the record that the one before it
       saved. */
    A3dFileSaver* saved = (A3dFileSaver*)calloc(PLUGIN_COUNT, sizeof *saved);
    if (!saved) return;
    for (int p = 0; p < PLUGIN_COUNT; ++p) {
        const PluginCase* plugin = &pluginCases[p];
        A3d_Channel* instance = NewInstance(p);
        A3d_Channel* loaded = NewInstance(p);
        if (!instance || !loaded) {
            EndInstance(instance);
            EndInstance(loaded);
            continue;
        }
        /* Twice: the four names again, in the same order. */
        A3d_List list;
        memset(&list, 0, sizeof list);
        CHANNEL_TABLE(instance)->DoDependencyInit(instance, &list);
        CHANNEL_TABLE(instance)->DoDependencyInit(instance, &list);
        CHECK_INT(list.count, 8);
        for (int i = 0; i < 8 && i < list.count; ++i) CHECK_TEXT(list.names[i], dependencies[i % 4]);

        ForgetLines();
        CHECK(HOST_TRUE(CHANNEL_TABLE(instance)->SaveChannel(instance, &saved[p])));
        CHECK(saved[p].size > 0);
        if (p == DOTDABBER) CHECK_INT(CountLines(SINK_DEBUG, "Dotdabber: SaveChannel called"), 1);

        /* Loading gives the instance what the host base saved, and the group receives it. */
        A3d_Channel_SetChannelName(loaded, "renamed");
        A3d_ChannelGroup group = {0};
        /* The loader starts at position 0 and is moved on by a successful load, so each attempt
           below gets a fresh one over the same bytes. */
        A3dFileLoader loader = {saved[p].bytes, saved[p].size, 0};
        CHECK(HOST_TRUE(CHANNEL_TABLE(loaded)->LoadChannel(loaded, &loader, &group)));
        CHECK_TEXT(A3d_Channel_GetChannelName(loaded), plugin->name);
        CHECK_INT(group.members, 1);

        /* A cut record and another type's record are refused, changing nothing. */
        A3d_Channel_SetChannelName(loaded, "renamed");
        /* The name comes last in the host's record. With one byte missing, the stored length is
           one more than what is left, and the load is refused. */
        A3dFileLoader cut = {saved[p].bytes, saved[p].size - 1, 0};
        CHECK(!HOST_TRUE(CHANNEL_TABLE(loaded)->LoadChannel(loaded, &cut, NULL)));
        if (p > 0) {
            /* This record is complete but carries another type's GUID, so the type comparison has
               to refuse it. The first plug-in has no predecessor and skips this. */
            A3dFileLoader foreign = {saved[p - 1].bytes, saved[p - 1].size, 0};
            CHECK(!HOST_TRUE(CHANNEL_TABLE(loaded)->LoadChannel(loaded, &foreign, NULL)));
        }
        /* The name still stands because the host replaces it only after every check on the record
           has passed. */
        CHECK_TEXT(A3d_Channel_GetChannelName(loaded), "renamed");
        EndInstance(instance);
        EndInstance(loaded);
        if (CheckFailed()) {
            CheckFail(__FILE__, __LINE__, "in %s", plugin->name);
            break;
        }
    }
    free(saved);
}

/* A data channel of the host type `typeGuid`, for a slot that takes it. */
static A3d_Channel* NewChildFor(const char* typeGuid) {
    /* GUIDs are compared as text, so a slot's expectation must spell its GUID exactly as these
       macros do. Whatever matches none of the three gets a Value. */
    if (strcmp(typeGuid, GUID_TEXT) == 0) return (A3d_Channel*)NewText("child", "text");
    if (strcmp(typeGuid, GUID_BUFFER) == 0) return (A3d_Channel*)NewBuffer("child");
    if (strcmp(typeGuid, GUID_TEXTURE) == 0) return (A3d_Channel*)NewTexture("child", NULL);
    return (A3d_Channel*)NewValue("child", 0.0f);
}

/* The slots a plug-in leaves to the host hold the host's operations, in the host's order: each
 * is called through the instance's own table and its effect looked for in the host's state. */
void UnoverriddenSlotsReachTheHost(void) {
    for (int p = 0; p < PLUGIN_COUNT; ++p) {
        const PluginCase* plugin = &pluginCases[p];
        A3d_Channel* instance = NewInstance(p);
        A3d_Channel* child = NewChildFor(plugin->slots[0].typeGuid);
        if (!instance || !child) {
            EndInstance(instance);
            EndChannel(child);
            continue;
        }
        /* The child was made to suit slot 0, because linking refuses a child whose type and base
           type both differ from what the slot wants. */
        LINK(instance, 0, child);
        ForgetLines();
        const A3d_ChannelVtable* table = CHANNEL_TABLE(instance);
        HostChannelState* state = instance->state;
        table->OneTimeInitialize(instance);
        table->DoEvent(instance, 7);
        CHECK(table->GetChannelFromChannel(instance, 0) == child);
        /* An ordinary slot takes one index and an empty repeating one takes none. With a single
           child linked there are at most slotCount indexes, so this one is surely past the end. */
        CHECK(table->GetChannelFromChannel(instance, plugin->slotCount + 5) == NULL);
        table->SetTimeStamp(instance, 4711u);
        CHECK_INT(state->timeStamp, 4711);
        CHECK_INT(table->GetTimeStamp(instance), 4711);
        CHECK(HOST_TRUE(table->CheckIndexNrRemoval(instance, 0)));
        CHECK(table->GetInternalChild(instance, 0) == NULL);
        CHECK(HOST_TRUE(table->CheckPublicChannelInstanceRemoval(instance, child)));
        table->AddMetaData(instance, "key", "value");
        CHECK_INT(state->metaDataCount, 1);
        A3d_ChannelGroup group = {0};
        table->SetChannelGroup(instance, &group);
        CHECK(state->group == &group);
        CHECK(table->GetFeedbackClass(instance) == NULL);
        table->SetContextRenderCountName(instance, "frames");
        CHECK_TEXT(table->GetContextRenderCountName(instance), "frames");
        if (plugin->valueChannel) {
            const Aco_FloatChannelVtable* value = FLOAT_TABLE(instance);
            /* Two different values are needed: after 2.5 and then 4 the old value must be 2.5,
               whereas after a single set it would still be the starting value. */
            value->SetFloat(instance, 2.5f);
            value->SetFloat(instance, 4.0f);
            CHECK_FLOAT(((Aco_FloatChannel*)instance)->currentValue, 4.0f);
            CHECK_FLOAT(value->GetOldFloat(instance), 2.5f);
            value->SetDefaultFloat(instance, 9.0f);
            CHECK_FLOAT(value->GetDefaultFloat(instance), 9.0f);
            /* Giving a default value must not switch its use on; that is a setting of its own,
               turned on by the next call. */
            CHECK(!HOST_TRUE(value->GetDefaultFloatSetting(instance)));
            value->SetDefaultFloatSetting(instance, 1u);
            CHECK(HOST_TRUE(value->GetDefaultFloatSetting(instance)));
            CHECK_INT(state->defaultSetting, 1);
        }
        /* None of the calls above may have written to a sink, which also covers OneTimeInitialize
           and DoEvent, whose host versions leave no trace to look for. */
        CHECK_INT(host->lineCount, 0);
        EndInstance(instance);
        EndChannel(child);
        if (CheckFailed()) {
            CheckFail(__FILE__, __LINE__, "in %s", plugin->name);
            break;
        }
    }
}

/* Behind the host's slots, the operations the plug-ins add, in their order. */
typedef int32_t(HOST_MEMBER* ChildTypeIndexSlot)(A3d_Channel* self, int32_t childIndex);
typedef int32_t(HOST_MEMBER* DecodeMessageSlot)(A3d_Channel* self, uint32_t start, uint32_t size, uint32_t sizeAgain);
typedef void(HOST_MEMBER* Swap4Slot)(A3d_Channel* self, char* p);
typedef int32_t(HOST_MEMBER* Padd4Slot)(A3d_Channel* self, uint32_t n);

/* Reads the virtual table as a plain array of pointers. The slot is not checked against the
   table's length, and the caller must cast the result to the operation's exact signature and
   calling convention. */
static void* OwnSlot(A3d_Channel* instance, int slot) { return ((void* const*)instance->vtable)[slot]; }

static void CheckSwap4AndPadd4(A3d_Channel* instance, int swapSlot) {
    char word[4] = {1, 2, 3, 4};
    ((Swap4Slot)OwnSlot(instance, swapSlot))(instance, word);
    CHECK(word[0] == 4 && word[1] == 3 && word[2] == 2 && word[3] == 1);
    /* Padd4 is expected right behind Swap4, so one slot number serves for both. The results wanted
       are the next multiple of four: 1 gives 4, 4 stays 4 and 5 gives 8. */
    Padd4Slot padd4 = (Padd4Slot)OwnSlot(instance, swapSlot + 1);
    CHECK_INT(padd4(instance, 0), 0);
    CHECK_INT(padd4(instance, 1), 4);
    CHECK_INT(padd4(instance, 4), 4);
    CHECK_INT(padd4(instance, 5), 8);
}

void OperationsOfTheirOwnFollowTheHostsSlots(void) {
    /* Packetsmith: GetChildTypeIndex, by the kinds of its children. */
    A3d_Channel* smith = NewInstance(PACKETSMITH);
    BufferChannel* buffer = NewBuffer("buffer");
    TextChannel* text = NewText("text", "/a");
    VectorChannel* vector = NewVector("vector", 0.0f, 0.0f, 0.0f);
    MatrixChannel* matrix = NewMatrix("matrix");
    if (smith) {
        LINK(smith, 0, buffer);
        LINK(smith, 1, text);
        LINK(smith, 2, vector);
        /* Slot 2 is a repeating one and keeps both children, so the vector has index 2 and the
           matrix index 3. That moves the empty slot 3 to index 4, which is why the last check
           below asks for 4. */
        LINK(smith, 2, matrix);
        ChildTypeIndexSlot kind = (ChildTypeIndexSlot)OwnSlot(smith, ACO_FLOAT_CHANNEL_SLOTS);
        CHECK_INT(kind(smith, 0), 5);
        CHECK_INT(kind(smith, 1), 4);
        CHECK_INT(kind(smith, 2), 2);
        CHECK_INT(kind(smith, 3), 3);
        CHECK_INT(kind(smith, 4), -2); /* slot 3, empty */
    }
    EndInstance(smith);
    EndChannel(buffer), EndChannel(text), EndChannel(vector), EndChannel(matrix);

    /* Argsifter: DecodeMessage over the message it took last, then Swap4 and Padd4. */
    static const uint8_t message[12] = {0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 0, 0, 0, 7};
    A3d_Channel* sifter = NewInstance(ARGSIFTER);
    BufferChannel* packet = NewBuffer("packet");
    ValueChannel* number = NewValue("number", 0.0f);
    if (sifter) {
        SetBufferOf(packet, message, sizeof message);
        LINK(sifter, 0, packet);
        LINK(sifter, 3, number);
        CHECK_FLOAT(Evaluate(sifter), 1.0f);
        DecodeMessageSlot decode = (DecodeMessageSlot)OwnSlot(sifter, ACO_FLOAT_CHANNEL_SLOTS);
        CHECK_INT(decode(sifter, 0, sizeof message, sizeof message), 1);
        /* One set comes from the evaluation and one from the direct call. The count shows that the
           second decoding reached the child, which an unchanged value would not. */
        CHECK_INT(number->sets, 2);
        CHECK_FLOAT(ValueOf(number), 7.0f);
        /* DecodeMessage takes this plug-in's first own slot, so Swap4 is one further on.
           Bundlesieve adds no such operation, and its Swap4 comes first. */
        CheckSwap4AndPadd4(sifter, ACO_FLOAT_CHANNEL_SLOTS + 1);
    }
    EndInstance(sifter);
    EndChannel(packet), EndChannel(number);

    /* Bundlesieve: Swap4 and Padd4. */
    A3d_Channel* sieve = NewInstance(BUNDLESIEVE);
    if (sieve) CheckSwap4AndPadd4(sieve, ACO_FLOAT_CHANNEL_SLOTS);
    EndInstance(sieve);
}
