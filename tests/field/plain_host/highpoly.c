/* HighPoly written in C: ChannelType's constructor, A3d_Channel and the message sinks, exported
 * under their decorated names (highpoly.def.in) and nothing else.
 *
 * A channel's own state is a record behind the first of its 24 host bytes; the second holds a
 * signature, so that a call on something that is not a constructed channel changes nothing; the
 * third leads to the host itself. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_state.h"

/* Declared ahead because InitialiseBase stores the addresses of these three and Unregister calls
   HostUnlink, while their bodies stand at the end. */
static HostLinkResult HostLink(A3d_Channel* parent, int32_t slot, A3d_Channel* child);
static void HostUnlink(A3d_Channel* parent, int32_t slot, A3d_Channel* child);
static void HostSetOncePerFrame(A3d_Channel* channel, int32_t on);

/* Zero at load (its lines would make the image large otherwise); the operations are filled in by
 * the first channel's construction, before anyone can reach them. */
static PlainHost theHost;

/* Has two uses: it is the type of a channel that has been given none, and as a slot's type it
   makes HostLink accept a child without asking for its type. */
static const ChannelGuid anyTypeGuid = ANY_TYPE_GUID;

static int SameGuid(const ChannelGuid* a, const ChannelGuid* b) { return memcmp(a, b, sizeof *a) == 0; }

/* A copy of `text` on the heap; null taken as empty. */
static char* CopyText(const char* text) {
    /* The caller owns the copy and frees it. The result is null only when there was no memory,
       since a null `text` gives an empty string. */
    if (!text) text = "";
    size_t length = strlen(text);
    char* copy = (char*)malloc(length + 1);
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

/* The gate that the channel operations pass through. It gives null for a null channel, for one
   that is not constructed or already destructed, and for one whose state could not be allocated;
   callers then do nothing or answer with a default. */
static HostChannelState* StateOf(const A3d_Channel* channel) {
    return channel && channel->signature == HOST_SIGNATURE ? channel->state : NULL;
}

/* ---- ChannelType ---- */

ChannelType* HOST_MEMBER ChannelType_Construct(ChannelType* self) {
    memset(self->typeName, 0, sizeof self->typeName);
    self->typeGuid = anyTypeGuid;
    self->baseTypeGuid = anyTypeGuid;
    for (int i = 0; i < 5; ++i) self->hostWords[i] = HOST_WORD(i);
    return self;
}

/* ---- The state behind a channel ---- */

static HostChannelState* NewState(void) {
    HostChannelState* state = (HostChannelState*)calloc(1, sizeof *state);
    if (!state) return NULL;
    state->name = CopyText("");
    ChannelType_Construct(&state->type);
    /* -1 keeps a channel that has announced no number of slots apart from one that announced 0. */
    state->announcedSlots = -1;
    return state;
}

/* Frees the arrays of links but not the channels they point to, which a slot does not own. The
   separate `count` lets CopyStateInto give back a partly filled array. */
static void FreeSlots(HostSlot* slots, int32_t count) {
    for (int32_t i = 0; i < count; ++i) free(slots[i].children);
    free(slots);
}

static void FreeState(HostChannelState* state) {
    /* Null happens when NewState found no memory for the channel now ending. */
    if (!state) return;
    free(state->name);
    free(state->renderCountName);
    FreeSlots(state->slots, state->slotCount);
    free(state);
}

/* `to` takes over everything of `from` (name, type, slots with their children, settings). */
static int CopyStateInto(HostChannelState* to, const HostChannelState* from) {
    /* The slots are built completely before anything of `to` is freed, so a return of 0 means that
       `to` is unchanged. */
    HostSlot* slots = NULL;
    if (from->slotCount > 0) {
        slots = (HostSlot*)calloc((size_t)from->slotCount, sizeof *slots);
        if (!slots) return 0;
        for (int32_t i = 0; i < from->slotCount; ++i) {
            slots[i] = from->slots[i];
            /* The assignment above also copied the source's array pointer. It is cleared so that
               two states never own one array, and so that a slot without children does not lead
               FreeSlots to the source's memory. */
            slots[i].children = NULL;
            slots[i].capacity = 0;
            if (from->slots[i].count > 0) {
                slots[i].children = (A3d_Channel**)malloc((size_t)from->slots[i].count * sizeof(A3d_Channel*));
                if (!slots[i].children) {
                    /* Slots 0 to i - 1 are the ones that may hold arrays of their own; slot i has
                       just failed to get one. */
                    FreeSlots(slots, i);
                    return 0;
                }
                /* Only the links are copied: both parents then point to the same child channels. */
                memcpy(slots[i].children, from->slots[i].children, (size_t)from->slots[i].count * sizeof(A3d_Channel*));
                /* The new array fits exactly. A source with 3 children in room for 4 gives a
                   capacity of 3, and the next HostLink on that repeating slot doubles it to 6. */
                slots[i].capacity = from->slots[i].count;
            }
        }
    }
    char* name = CopyText(from->name);
    char* renderCountName = from->renderCountName ? CopyText(from->renderCountName) : NULL;
    free(to->name);
    free(to->renderCountName);
    FreeSlots(to->slots, to->slotCount);
    /* The whole record is taken first for its plain settings, then the three owned pointers are
       replaced by the copies; otherwise both states would free the same memory. */
    HostChannelState copy = *from;
    copy.name = name;
    copy.renderCountName = renderCountName;
    copy.slots = slots;
    *to = copy;
    return 1;
}

/* ---- Which channels exist ---- */

static void Register(A3d_Channel* channel) {
    if (theHost.liveCount < HOST_LIVE_CAPACITY) {
        theHost.live[theHost.liveCount++] = channel;
    } else {
        /* A full list does not stop the construction; the counter shows that the list is no longer
           complete. */
        ++theHost.liveLost;
    }
}

/* Takes `channel` out of the list of channels and out of every slot it is linked at. */
static void Unregister(A3d_Channel* channel) {
    for (int32_t i = 0; i < theHost.liveCount; ++i) {
        if (theHost.live[i] == channel) {
            /* The last entry fills the gap, so the order is not kept: A, B, C, D without B becomes
               A, D, C. */
            theHost.live[i] = theHost.live[--theHost.liveCount];
            break;
        }
    }
    /* The channel has left the list by now, so this pass goes through the others. Without it a
       parent would keep the address of an ended child and GetChild would hand it out. */
    for (int32_t i = 0; i < theHost.liveCount; ++i) {
        HostChannelState* state = StateOf(theHost.live[i]);
        if (!state) continue;
        for (int32_t s = 0; s < state->slotCount; ++s) HostUnlink(theHost.live[i], s, channel);
    }
}

/* ---- A3d_Channel ---- */

static void* HOST_MEMBER DeletingDestructor(A3d_Channel* self, uint32_t flags);

/* The order is the host's slot order, which callers index by position, so an entry may be replaced
   but not moved. */
static const A3d_ChannelVtable channelVtable = {
    DeletingDestructor,
    A3d_Channel_CallChannel,
    A3d_Channel_OneTimeInitialize,
    A3d_Channel_DoEvent,
    A3d_Channel_GetChannelType,
    A3d_Channel_SaveChannel,
    A3d_Channel_LoadChannel,
    A3d_Channel_SetChannelInterfaceType,
    A3d_Channel_GetChannelFromChannel,
    A3d_Channel_GetTimeStamp,
    A3d_Channel_SetTimeStamp,
    A3d_Channel_DoDependencyInit,
    A3d_Channel_CheckIndexNrRemoval,
    A3d_Channel_GetInternalChild,
    A3d_Channel_CheckPublicChannelInstanceRemoval,
    A3d_Channel_AddMetaData,
    A3d_Channel_SetChannelGroup,
    A3d_Channel_GetFeedbackClass,
    A3d_Channel_SetContextRenderCountName,
    A3d_Channel_GetContextRenderCountName,
};

static void InitialiseBase(A3d_Channel* self, HostChannelState* state) {
    self->vtable = &channelVtable;
    /* The level also tells ChannelOfSink how many sinks to step back to reach the channel, so the
       three must match the order of the fields. */
    self->debugSink.level = SINK_DEBUG;
    self->infoSink.level = SINK_INFO;
    self->warningSink.level = SINK_WARNING;
    self->state = state;
    /* Set even when `state` is null: the channel still counts as constructed and can be
       destructed, while StateOf gives null for it. */
    self->signature = HOST_SIGNATURE;
    self->host = &theHost;
    /* Each construction writes the same three addresses again, so no test for the first one is
       needed. */
    theHost.Link = HostLink;
    theHost.Unlink = HostUnlink;
    theHost.SetOncePerFrame = HostSetOncePerFrame;
    memset(self->hostSpare, 0, sizeof self->hostSpare);
    Register(self);
}

A3d_Channel* HOST_MEMBER A3d_Channel_Construct(A3d_Channel* self) {
    /* A constructor has no way to report failure: without memory the state is null and the
       channel's operations fall back to their defaults. */
    InitialiseBase(self, NewState());
    return self;
}

/* Begins with a fresh state, so copying from something that is not a constructed channel gives an
   empty one. The result has the base's table, whatever class `other` is of. */
A3d_Channel* HOST_MEMBER A3d_Channel_Copy(A3d_Channel* self, const A3d_Channel* other) {
    HostChannelState* state = NewState();
    const HostChannelState* from = StateOf(other);
    if (state && from && !CopyStateInto(state, from)) {
        /* A state that could not be filled is dropped whole, so that no channel passes for a copy
           while lacking the slots. */
        FreeState(state);
        state = NULL;
    }
    InitialiseBase(self, state);
    return self;
}

A3d_Channel* HOST_MEMBER A3d_Channel_Assign(A3d_Channel* self, const A3d_Channel* other) {
    HostChannelState* state = StateOf(self);
    const HostChannelState* from = StateOf(other);
    /* Replaces the state's contents only; the table, the sinks and the entry in the list of
       channels stay the channel's own. If memory runs out, `self` keeps what it had. */
    if (self != other && state && from) CopyStateInto(state, from);
    return self;
}

void HOST_MEMBER A3d_Channel_Destruct(A3d_Channel* self) {
    /* A second call on the same memory stops here, because the first one leaves HOST_DESTROYED
       behind. */
    if (self->signature != HOST_SIGNATURE) return;
    /* The derived part has ended by now, so calls through the table must reach the base's
       operations again, as in C++ while a base destructor runs. */
    self->vtable = &channelVtable;
    Unregister(self);
    FreeState(self->state);
    self->state = NULL;
    self->signature = HOST_DESTROYED;
}

static void* HOST_MEMBER DeletingDestructor(A3d_Channel* self, uint32_t flags) {
    A3d_Channel_Destruct(self);
    if (flags & 1u) free(self);
    return self;
}

void HOST_MEMBER A3d_Channel_CallChannel(A3d_Channel* self) {
#if A3D_READING_VALUE_CALL_CHANNEL
    /* Where the Value library keeps this one, a channel of the Value type runs by evaluating its
     * GetFloat. */
    static const ChannelGuid valueType = VALUE_TYPE_GUID;
    ChannelType type;
    /* Asked through the table, so that a derived channel's own answer counts. The check has to
       come first because GetFloat lies behind the twenty common slots, where the table of another
       type holds something else or nothing. */
    CHANNEL_TABLE(self)->GetChannelType(self, &type);
    if (memcmp(&type.baseTypeGuid, &valueType, sizeof valueType) == 0 || memcmp(&type.typeGuid, &valueType, sizeof valueType) == 0)
        FLOAT_TABLE(self)->GetFloat(self);
#else
    (void)self;
#endif
}
void HOST_MEMBER A3d_Channel_OneTimeInitialize(A3d_Channel* self) { (void)self; }
void HOST_MEMBER A3d_Channel_DoEvent(A3d_Channel* self, int32_t event) {
    (void)self;
    (void)event;
}

ChannelType* HOST_MEMBER A3d_Channel_GetChannelType(A3d_Channel* self, ChannelType* result) {
    const HostChannelState* state = StateOf(self);
    if (state) {
        *result = state->type;
    } else {
        /* The caller gets a completely written record even from a channel without state. */
        ChannelType_Construct(result);
    }
    return result;
}

/* What the host saves of every channel: a mark, its type GUID, its name. */
static const uint8_t savedMark[4] = {'A', '3', 'D', 'C'};

/* Writes 4 bytes of mark, 16 of type GUID, 4 of name length and then the name without its
   terminator: a channel named "Fog" takes 27 bytes. The GUID is the one in the state, not the
   answer of GetChannelType. */
static int Save(A3d_Channel* self, A3dFileSaver* saver) {
    const HostChannelState* state = StateOf(self);
    if (!state || !saver) return 0;
    int32_t nameLength = (int32_t)strlen(state->name);
    int32_t size = 4 + 16 + 4 + nameLength;
    /* Tested before the first byte is written, so a refused save leaves the saver as it was.
       Comparing with the room left avoids a sum that could overflow. */
    if (saver->size < 0 || size > (int32_t)sizeof saver->bytes - saver->size) return 0;
    uint8_t* out = saver->bytes + saver->size;
    memcpy(out, savedMark, 4);
    memcpy(out + 4, &state->type.typeGuid, 16);
    memcpy(out + 20, &nameLength, 4);
    memcpy(out + 24, state->name, (size_t)nameLength);
    saver->size += size;
    return 1;
}

static int Load(A3d_Channel* self, A3dFileLoader* loader, A3d_ChannelGroup* group) {
    HostChannelState* state = StateOf(self);
    /* A loader whose position lies outside 0 to its size is refused, so `left` below cannot be
       negative. */
    if (!state || !loader || !loader->bytes || loader->position < 0 || loader->size < loader->position) return 0;
    const uint8_t* in = loader->bytes + loader->position;
    int32_t left = loader->size - loader->position;
    int32_t nameLength = 0;
    /* The length test stands first so that the comparisons stay inside the bytes left. The saved
       type must equal the type this channel has now, so that type has to be set before loading. */
    if (left < 24 || memcmp(in, savedMark, 4) != 0 || memcmp(in + 4, &state->type.typeGuid, 16) != 0) return 0;
    memcpy(&nameLength, in + 20, 4);
    /* The length comes from the data and is checked against what follows the header: with 30 bytes
       left, a name of 6 passes and one of 7 is refused. */
    if (nameLength < 0 || nameLength > left - 24) return 0;
    char* name = (char*)malloc((size_t)nameLength + 1);
    if (!name) return 0;
    memcpy(name, in + 24, (size_t)nameLength);
    /* The saved name has no terminator, hence the extra byte in the allocation. */
    name[nameLength] = '\0';
    free(state->name);
    state->name = name;
    /* The position moves only once nothing can fail any more, so a refused load leaves both the
       loader and the old name untouched. */
    loader->position += 24 + nameLength;
    if (group) {
        /* Loading into a group counts the channel as a member; A3d_Channel_SetChannelGroup stores
           the pointer without counting. */
        ++group->members;
        state->group = group;
    }
    return 1;
}

HostBool HOST_MEMBER A3d_Channel_SaveChannel(A3d_Channel* self, A3dFileSaver* saver) { return HOST_BOOL(Save(self, saver)); }

HostBool HOST_MEMBER A3d_Channel_LoadChannel(A3d_Channel* self, A3dFileLoader* loader, A3d_ChannelGroup* group) {
    return HOST_BOOL(Load(self, loader, group));
}

void HOST_MEMBER A3d_Channel_SetChannelInterfaceType(A3d_Channel* self, HOST_INTERFACE_TYPE type) {
    HostChannelState* state = StateOf(self);
#if A3D_READING_SET_CHANNEL_INTERFACE_TYPE
    if (state) state->type = type;
#else
    /* In this reading the type comes by pointer, and null leaves the present type in place; in the
       other it comes by value. */
    if (state && type) state->type = *type;
#endif
}

/* `index` counts positions as A3d_Channel_GetChild does, not slots. */
A3d_Channel* HOST_MEMBER A3d_Channel_GetChannelFromChannel(A3d_Channel* self, int32_t index) {
    return A3d_Channel_GetChild(self, index);
}

uint32_t HOST_MEMBER A3d_Channel_GetTimeStamp(A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    return state ? state->timeStamp : 0;
}

void HOST_MEMBER A3d_Channel_SetTimeStamp(A3d_Channel* self, uint32_t stamp) {
    HostChannelState* state = StateOf(self);
    if (state) state->timeStamp = stamp;
}

void HOST_MEMBER A3d_Channel_DoDependencyInit(A3d_Channel* self, A3d_List* list) {
    (void)self;
    (void)list;
}

HostBool HOST_MEMBER A3d_Channel_CheckIndexNrRemoval(A3d_Channel* self, int32_t index) {
    (void)self;
    (void)index;
    /* The base agrees to the removal of every index. */
    return HOST_BOOL(1);
}

A3d_Channel* HOST_MEMBER A3d_Channel_GetInternalChild(A3d_Channel* self, int32_t index) {
    (void)self;
    (void)index;
    return NULL;
}

HostBool HOST_MEMBER A3d_Channel_CheckPublicChannelInstanceRemoval(A3d_Channel* self, A3d_Channel* instance) {
    (void)self;
    (void)instance;
    return HOST_BOOL(1);
}

void HOST_MEMBER A3d_Channel_AddMetaData(A3d_Channel* self, const char* key, const char* value) {
    HostChannelState* state = StateOf(self);
    (void)key;
    (void)value;
    /* Only the number of calls is kept, not the key or the value. */
    if (state) ++state->metaDataCount;
}

void HOST_MEMBER A3d_Channel_SetChannelGroup(A3d_Channel* self, A3d_ChannelGroup* group) {
    HostChannelState* state = StateOf(self);
    if (state) state->group = group;
}

void* HOST_MEMBER A3d_Channel_GetFeedbackClass(A3d_Channel* self) {
    (void)self;
    return NULL;
}

void HOST_MEMBER A3d_Channel_SetContextRenderCountName(A3d_Channel* self, const char* name) {
    HostChannelState* state = StateOf(self);
    if (!state) return;
    /* Copied before the old name is freed, so `name` may be the very pointer that the getter
       returned. A null name is stored as an empty one. */
    char* copy = CopyText(name);
    free(state->renderCountName);
    state->renderCountName = copy;
}

const char* HOST_MEMBER A3d_Channel_GetContextRenderCountName(A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    return state && state->renderCountName ? state->renderCountName : "";
}

void HOST_MEMBER A3d_Channel_SetChannelName(A3d_Channel* self, const char* name) {
    HostChannelState* state = StateOf(self);
    if (!state) return;
    char* copy = CopyText(name);
    /* Unlike the render count name, the old name is kept when there is no memory, because Save
       measures the name without a null test. */
    if (!copy) return;
    free(state->name);
    state->name = copy;
}

const char* HOST_MEMBER A3d_Channel_GetChannelName(const A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    /* The pointer belongs to the channel and is good until the next renaming, a load, an
       assignment or the channel's end. */
    return state && state->name ? state->name : "";
}

void HOST_MEMBER A3d_Channel_SetChildCreationCount(A3d_Channel* self, int32_t count) {
    HostChannelState* state = StateOf(self);
    /* Only noted: the slots themselves come into being in A3d_Channel_SetChildCreateType, whatever
       number is announced. */
    if (state) state->announcedSlots = count;
}

void HOST_MEMBER A3d_Channel_SetChildCreateType(A3d_Channel* self, ChildCreation definition, int32_t slot) {
    HostChannelState* state = StateOf(self);
    /* Slots 0 to 1000 are accepted, which bounds how far one call can grow the array. A refused
       number is not counted as a received definition. */
    if (!state || slot < 0 || slot > 1000) return;
    ++state->definitionsReceived;
    if (slot >= state->slotCount) {
        /* Slots may be defined in any order: slot 3 on a channel without slots makes four, of
           which 0 to 2 stay undefined. The array may move, so no HostSlot pointer may be kept
           across this call. */
        HostSlot* slots = (HostSlot*)realloc(state->slots, (size_t)(slot + 1) * sizeof *slots);
        if (!slots) return;
        /* realloc leaves the added part unset; zeroes make those slots undefined and childless. */
        memset(slots + state->slotCount, 0, (size_t)(slot + 1 - state->slotCount) * sizeof *slots);
        state->slots = slots;
        state->slotCount = slot + 1;
    }
    HostSlot* target = &state->slots[slot];
    /* Defining a slot again replaces its definition and leaves its links as they are. */
    target->definition = definition;
    /* Texts are read no further than their fields. */
    target->definition.childType.typeName[sizeof target->definition.childType.typeName - 1] = '\0';
    target->definition.description[sizeof target->definition.description - 1] = '\0';
    target->defined = 1;
}

/* A `childIndex` of -1 marks a slot that holds any number of children; other slots hold at most
   one. */
static int IsRepeating(const HostSlot* slot) { return slot->defined && slot->definition.childIndex == -1; }

/* Positions run through the slots in order: an ordinary slot takes one even when empty, a
   repeating slot one for each child. With A in ordinary slot 0, B and C in repeating slot 1 and
   nothing in ordinary slot 2, indices 0 to 3 give A, B, C and null. */
A3d_Channel* HOST_MEMBER A3d_Channel_GetChild(const A3d_Channel* self, int32_t index) {
    const HostChannelState* state = StateOf(self);
    if (!state || index < 0) return NULL;
    int32_t position = 0;
    for (int32_t s = 0; s < state->slotCount; ++s) {
        const HostSlot* slot = &state->slots[s];
        if (IsRepeating(slot)) {
            /* Earlier slots have used up the smaller indices, so `index - position` is not
               negative here. */
            if (index < position + slot->count) return slot->children[index - position];
            position += slot->count;
        } else {
            if (index == position) return slot->count > 0 ? slot->children[0] : NULL;
            ++position;
        }
    }
    return NULL;
}

int32_t HOST_MEMBER A3d_Channel_GetChildCount(const A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    if (!state) return 0;
    int32_t positions = 0;
    /* Counts by the same rule as A3d_Channel_GetChild, so the slots of its example give 1 + 2 + 1
       = 4 although only three children are linked. */
    for (int32_t s = 0; s < state->slotCount; ++s) positions += IsRepeating(&state->slots[s]) ? state->slots[s].count : 1;
    return positions;
}

/* Takes the slot and the number within that slot, and so needs no knowledge of how many children
   the slots before it hold. */
A3d_Channel* HOST_MEMBER A3d_Channel_GetChildFromLinkPosition(const A3d_Channel* self, int32_t slot, int32_t n) {
    const HostChannelState* state = StateOf(self);
    if (!state || slot < 0 || slot >= state->slotCount || n < 0 || n >= state->slots[slot].count) return NULL;
    return state->slots[slot].children[n];
}

void HOST_MEMBER A3d_Channel_AddDLLDepend(A3d_Channel* self, const char* name, A3d_List* list) {
    (void)self;
    if (!list) return;
    if (list->count >= 0 && list->count < HOST_LIST_NAMES) {
        snprintf(list->names[list->count], sizeof list->names[0], "%s", name ? name : "");
    }
    /* Rises even when the name found no room, so the count tells how many names were given, not
       how many are stored. */
    ++list->count;
}

HostBool HOST_MEMBER A3d_Channel_CheckRenderCount(A3d_Channel* self) {
    HostChannelState* state = StateOf(self);
    /* A channel not set to once per frame may run each time, and nothing is noted for it. */
    if (!state || !state->oncePerFrame) return HOST_BOOL(1);
    /* `ranInFrame` is needed besides the frame number: `lastFrame` starts at 0, so a first run in
       frame 0 would otherwise look like a repeat. */
    if (state->ranInFrame && state->lastFrame == theHost.frame) return HOST_BOOL(0);
    state->ranInFrame = 1;
    state->lastFrame = theHost.frame;
    return HOST_BOOL(1);
}

/* ---- The sinks ---- */

/* The shortest text that reads back as the same float. */
static void ShortestFloat(float value, char* out, size_t size) {
    /* Only a NaN differs from itself. */
    if (value != value) {
        snprintf(out, size, "nan");
        return;
    }
    /* A finite number minus itself is 0, while infinity minus infinity is a NaN, which differs
       from 0. */
    if (value - value != 0.0f) {
        snprintf(out, size, value < 0 ? "-inf" : "inf");
        return;
    }
    /* Nine significant digits are enough to bring back any float, so the loop ends with a usable
       text at the latest there. For 0.1f the first try, "0.1", already reads back the same. */
    for (int precision = 1; precision <= 9; ++precision) {
        snprintf(out, size, "%.*g", precision, (double)value);
        if ((float)strtod(out, NULL) == value) return;
    }
}

/* The channel whose sink `sink` is, when it is one of a constructed channel's three. */
static const A3d_Channel* ChannelOfSink(const ShowDebugMessage* sink) {
    int32_t level = sink->level;
    /* The level is used for address arithmetic below, so a value outside the three sinks must be
       turned away first. */
    if (level < SINK_DEBUG || level > SINK_WARNING) return NULL;
    /* The three sinks lie in a row in the channel: from the warning sink, level 2, the way back is
       two sinks to `debugSink` and then that field's offset to the channel's start. */
    const A3d_Channel* channel = (const A3d_Channel*)((const char*)sink - offsetof(A3d_Channel, debugSink) -
                                                      (size_t)level * sizeof(ShowDebugMessage));
    return channel->signature == HOST_SIGNATURE ? channel : NULL;
}

static void WriteLine(const ShowDebugMessage* sink, int32_t form, const char* text, const char* second) {
    /* The earliest lines are kept; later ones are neither stored nor echoed, only counted. */
    if (theHost.lineCount >= HOST_LINES) {
        ++theHost.linesLost;
        return;
    }
    HostLine* line = &theHost.lines[theHost.lineCount++];
    if (!text) text = "";
    if (!second) second = "";
    line->level = sink->level;
    line->form = form;
    line->channel = ChannelOfSink(sink);
    snprintf(line->channelName, sizeof line->channelName, "%s", line->channel ? A3d_Channel_GetChannelName(line->channel) : "");
    int written = snprintf(line->text, sizeof line->text, "%s", text);
    /* snprintf returns the length it wanted, not what it wrote, so a cut text is brought back to
       the last usable place: 12 letters in a field of 10 bytes give a split of 9. */
    line->split = written < 0 ? 0 : written >= (int)sizeof line->text ? (int)sizeof line->text - 1 : written;
    /* Begins on the first text's terminator, so the two join up while `split` still tells where
       the second starts: "Speed " and "12" give "Speed 12" with a split of 6. */
    snprintf(line->text + line->split, sizeof line->text - (size_t)line->split, "%s", second);
    if (theHost.echo) {
        static const char* const levels[] = {"debug", "info", "warning"};
        printf("    %s: %s\n", line->level >= 0 && line->level <= 2 ? levels[line->level] : "?", line->text);
    }
}

void HOST_MEMBER ShowDebugMessage_Text(const ShowDebugMessage* self, const char* text) { WriteLine(self, FORM_TEXT, text, NULL); }

void HOST_MEMBER ShowDebugMessage_TextText(const ShowDebugMessage* self, const char* text, const char* second) {
    WriteLine(self, FORM_TEXT_TEXT, text, second);
}

void HOST_MEMBER ShowDebugMessage_TextInteger(const ShowDebugMessage* self, const char* text, int32_t number) {
    /* The longest number, -2147483648, needs 12 bytes with its terminator. */
    char digits[16];
    snprintf(digits, sizeof digits, "%d", (int)number);
    WriteLine(self, FORM_TEXT_INTEGER, text, digits);
}

void HOST_MEMBER ShowDebugMessage_TextFloat(const ShowDebugMessage* self, const char* text, float number) {
    char digits[48];
    ShortestFloat(number, digits, sizeof digits);
    WriteLine(self, FORM_TEXT_FLOAT, text, digits);
}

/* ---- The host's own operations ---- */

static HostLinkResult HostLink(A3d_Channel* parent, int32_t slot, A3d_Channel* child) {
    HostChannelState* state = StateOf(parent);
    /* A slot that exists only because a higher one was defined counts as no slot. */
    if (!state || slot < 0 || slot >= state->slotCount || !state->slots[slot].defined) return LINK_NO_SLOT;
    if (!child) return LINK_REFUSED;
    HostSlot* target = &state->slots[slot];
    /* The child tells its type itself: the slot takes it when its type or base type is the
     * slot's, or the slot takes any type. */
    const ChannelGuid* wanted = &target->definition.childType.typeGuid;
    if (!SameGuid(wanted, &anyTypeGuid)) {
        ChannelType type;
        CHANNEL_TABLE(child)->GetChannelType(child, &type);
        /* Accepting the base type lets a slot of a general type take a child of a more special
           one. A refusal comes before any change, so the present children stay. */
        if (!SameGuid(&type.typeGuid, wanted) && !SameGuid(&type.baseTypeGuid, wanted)) return LINK_REFUSED;
    }
    if (!IsRepeating(target)) target->count = 0; /* an ordinary slot's child is replaced */
    if (target->count == target->capacity) {
        /* Room grows 4, 8, 16 and so on, so that not every link needs a new allocation. */
        int32_t capacity = target->capacity ? target->capacity * 2 : 4;
        A3d_Channel** children = (A3d_Channel**)realloc(target->children, (size_t)capacity * sizeof *children);
        /* The result is held apart from `target->children` until it is known to be good, so a
           failure does not lose the old array. */
        if (!children) return LINK_NO_MEMORY;
        target->children = children;
        target->capacity = capacity;
    }
    /* Nothing prevents the same child from being linked twice in a repeating slot; it then has two
       entries. */
    target->children[target->count++] = child;
    return LINK_DONE;
}

/* Takes `child` (every child for null) out of `slot` of `parent`. */
static void HostUnlink(A3d_Channel* parent, int32_t slot, A3d_Channel* child) {
    HostChannelState* state = StateOf(parent);
    if (!state || slot < 0 || slot >= state->slotCount) return;
    HostSlot* target = &state->slots[slot];
    int32_t kept = 0;
    for (int32_t i = 0; i < target->count; ++i) {
        /* Moves the children that stay to the front in their old order and drops each entry of
           `child`: A, B, A, C without A becomes B, C. For null nothing is kept, so the count ends
           at 0. */
        if (child && target->children[i] != child) target->children[kept++] = target->children[i];
    }
    target->count = kept;
}

static void HostSetOncePerFrame(A3d_Channel* channel, int32_t on) {
    HostChannelState* state = StateOf(channel);
    /* Read by A3d_Channel_CheckRenderCount, which notes runs only while this is set. */
    if (state) state->oncePerFrame = on;
}
