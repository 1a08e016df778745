/* The data channels of data_channels.h. Each is made as a derived class of the host's is: the
 * memory first, then the base constructor (HighPoly's or the Value library's, by its exported
 * name), then the channel's own virtual table; it ends through its deleting destructor, which runs
 * the base destructor and frees the memory. */
#include "data_channels.h"

#include <stdlib.h>
#include <string.h>

/* The type record of a host type: its name, and its GUID as type and base type; the host words
 * as a plug-in's GetType leaves them. */
#define HOST_TYPE(name, guid) {name, guid, guid, {0, 0, 1, 0, 0}}

/* Each record is the fixed answer of one channel kind. The functions that TYPE_ANSWER makes copy
   it whole into the caller's storage, so a caller that changes its copy does not change the next
   answer. */
static const ChannelType valueType = HOST_TYPE("Value", VALUE_TYPE_GUID);
static const ChannelType textType = HOST_TYPE("Text", TEXT_TYPE_GUID);
static const ChannelType bufferType = HOST_TYPE("Buffer", BUFFER_TYPE_GUID);
static const ChannelType vectorType = HOST_TYPE("Value Vector", VECTOR_TYPE_GUID);
static const ChannelType matrixType = HOST_TYPE("Matrix", MATRIX_TYPE_GUID);
static const ChannelType textureType = HOST_TYPE("Texture", TEXTURE_TYPE_GUID);
/* The probe stands for a channel of a type of its own. */
static const ChannelType probeType = HOST_TYPE(
    "Probe", HOST_GUID(0x50524F42, 0x4543, 0x4841, 0x4E, 0x4E, 0x45, 0x4C, 0x50, 0x52, 0x4F, 0x42));

/* Makes a GetChannelType that ignores `self`: the answer stays the same whatever type
   A3d_Channel_SetChannelInterfaceType has put in the channel's state. It fills the caller's
   `result` and hands that same pointer back. */
#define TYPE_ANSWER(function, record)                                                \
    static ChannelType* HOST_MEMBER function(A3d_Channel* self, ChannelType* result) { \
        (void)self;                                                                  \
        *result = record;                                                            \
        return result;                                                               \
    }
TYPE_ANSWER(ValueType, valueType)
TYPE_ANSWER(TextType, textType)
TYPE_ANSWER(BufferType, bufferType)
TYPE_ANSWER(VectorType, vectorType)
TYPE_ANSWER(MatrixType, matrixType)
TYPE_ANSWER(TextureType, textureType)
TYPE_ANSWER(ProbeType, probeType)

/* A3d_Channel's twenty slots with HighPoly's operations, but for these four. */
#define CHANNEL_SLOTS(destructor, callChannel, channelType, timeStamp)                                            \
    {                                                                                                             \
        destructor, callChannel, A3d_Channel_OneTimeInitialize, A3d_Channel_DoEvent, channelType,               \
            A3d_Channel_SaveChannel, A3d_Channel_LoadChannel, A3d_Channel_SetChannelInterfaceType,                \
            A3d_Channel_GetChannelFromChannel, timeStamp, A3d_Channel_SetTimeStamp, A3d_Channel_DoDependencyInit, \
            A3d_Channel_CheckIndexNrRemoval, A3d_Channel_GetInternalChild,                                        \
            A3d_Channel_CheckPublicChannelInstanceRemoval, A3d_Channel_AddMetaData, A3d_Channel_SetChannelGroup,  \
            A3d_Channel_GetFeedbackClass, A3d_Channel_SetContextRenderCountName,                                  \
            A3d_Channel_GetContextRenderCountName,                                                                \
    }

/* What the deleting destructor of a channel built on A3d_Channel does: its own part, the base
 * destructor, then the memory when bit 0 of `flags` asks for it. */
static void* EndOwnedBy(A3d_Channel* self, uint32_t flags, void (*ownPart)(A3d_Channel*)) {
    /* The own part and the base destructor both work on the record, so they must be done before it
       is freed. With bit 0 of `flags` clear, the memory stays with the caller. */
    if (ownPart) ownPart(self);
    A3d_Channel_Destruct(self);
    if (flags & 1u) free(self);
    /* After the free this is a bare address for the caller to receive, not a record to read. */
    return self;
}

/* ---- Value ---- */

static void* HOST_MEMBER ValueEnd(A3d_Channel* self, uint32_t flags) {
    /* A Value does not go through EndOwnedBy, because it was built by Aco_FloatChannel_Construct
       and needs the matching destructor. */
    Aco_FloatChannel_Destruct(self);
    if (flags & 1u) free(self);
    return self;
}

/* The count rises before the callback, so `onEvaluate` sees this evaluation already counted. The
   number is read after it, so a callback may decide the answer: with 1 stored and a callback that
   calls SetValueOf with 2, this very call returns 2. */
static float HOST_MEMBER ValueGetFloat(A3d_Channel* self) {
    ValueChannel* value = (ValueChannel*)self;
    ++value->evaluations;
    if (value->onEvaluate) value->onEvaluate(value, value->context);
    return value->base.currentValue;
}

/* Counts the call and leaves the storing to the Value library. SetValueOf writes the field
   directly and so touches neither the count nor the library. */
static void HOST_MEMBER ValueSetFloat(A3d_Channel* self, float number) {
    ValueChannel* value = (ValueChannel*)self;
    ++value->sets;
    Aco_FloatChannel_SetFloat(self, number);
}

/* The initialisers go by position: the twenty channel slots first, then the float operations in
   the host's order. GetFloat and SetFloat are replaced here so that they can count; the others are
   the library's. */
static const Aco_FloatChannelVtable valueVtable = {
    CHANNEL_SLOTS(ValueEnd, VALUE_CALL_CHANNEL, ValueType, A3d_Channel_GetTimeStamp),
    ValueGetFloat,
    Aco_FloatChannel_GetOldFloat,
    ValueSetFloat,
    Aco_FloatChannel_GetDefaultFloat,
    Aco_FloatChannel_SetDefaultFloat,
    Aco_FloatChannel_GetDefaultFloatSetting,
    Aco_FloatChannel_SetDefaultFloatSetting,
};

ValueChannel* NewValue(const char* name, float number) {
    /* Zeroed memory gives both counts their start at 0 and leaves `onEvaluate` null, which
       ValueGetFloat takes as no callback. */
    ValueChannel* value = (ValueChannel*)calloc(1, sizeof *value);
    if (!value) return NULL;
    Aco_FloatChannel_Construct(&value->base.channel);
    value->base.channel.vtable = &valueVtable.channel;
    A3d_Channel_SetChannelName(&value->base.channel, name);
    /* Set after the constructor and straight into the field, so the starting number is not counted
       in `sets`. */
    value->base.currentValue = number;
    return value;
}

float ValueOf(ValueChannel* value) { return value->base.currentValue; }
void SetValueOf(ValueChannel* value, float number) { value->base.currentValue = number; }

/* ---- Text ---- */

static void TextOwnPart(A3d_Channel* self) {
    /* free accepts null, so a channel without text needs no test here. */
    free(((TextChannel*)self)->text);
    ((TextChannel*)self)->text = NULL;
}

static void* HOST_MEMBER TextEnd(A3d_Channel* self, uint32_t flags) { return EndOwnedBy(self, flags, TextOwnPart); }

/* Answers with the text's own counter, which StoreText raises at each change, and not with the
   stamp that A3d_Channel_SetTimeStamp keeps in the channel's state. */
static uint32_t HOST_MEMBER TextGetTimeStamp(A3d_Channel* self) { return ((TextChannel*)self)->stamp; }

/* The slot takes a const channel, yet the count must rise, so the const is cast away; NewText
   makes these records on the heap, where they may be written. The pointer returned belongs to the
   channel and is good until a different text is stored or the channel ends. */
static const char* HOST_MEMBER TextGetText(const A3d_Channel* self) {
    TextChannel* text = (TextChannel*)self;
    ++text->gets;
    return text->text;
}

/* The same text again changes nothing, its time stamp included. */
static void StoreText(TextChannel* text, const char* value) {
    if (!value && !text->text) return;
    /* An empty string is not the same as no text: going from null to "" passes both tests and
       raises the stamp. */
    if (value && text->text && strcmp(value, text->text) == 0) return;
    char* copy = NULL;
    if (value) {
        size_t length = strlen(value);
        copy = (char*)malloc(length + 1);
        /* Without memory the old text and its stamp both stay. */
        if (!copy) return;
        memcpy(copy, value, length + 1);
    }
    /* The copy is finished before the old text goes, so `value` may point into that text: with
       "abc" stored and `value` at its second letter, the copy holds "bc" by now. */
    free(text->text);
    text->text = copy;
    ++text->stamp;
}

static void HOST_MEMBER TextSetText(A3d_Channel* self, const char* value) {
    TextChannel* text = (TextChannel*)self;
    /* Counts each call, also one that brings the same text and leaves the stamp alone. */
    ++text->sets;
    StoreText(text, value);
}

static const TextChannelVtable textVtable = {
    CHANNEL_SLOTS(TextEnd, A3d_Channel_CallChannel, TextType, TextGetTimeStamp),
    TextGetText,
    TextSetText,
};

TextChannel* NewText(const char* name, const char* value) {
    TextChannel* text = (TextChannel*)calloc(1, sizeof *text);
    if (!text) return NULL;
    A3d_Channel_Construct(&text->base);
    /* This must follow the base constructor, which installs the base's own table: set earlier, it
       would be overwritten and the channel would lose its text slots. */
    text->base.vtable = &textVtable.channel;
    A3d_Channel_SetChannelName(&text->base, name);
    /* StoreText then adds one for a first text, so a channel made with a text starts at stamp 2
       and one made with null at stamp 1. */
    text->stamp = 1;
    StoreText(text, value);
    return text;
}

const char* TextOf(TextChannel* text) { return text->text; }
void SetTextOf(TextChannel* text, const char* value) { StoreText(text, value); }

/* ---- Buffer ---- */

static void BufferOwnPart(A3d_Channel* self) {
    free(((BufferChannel*)self)->data);
    ((BufferChannel*)self)->data = NULL;
}

static void* HOST_MEMBER BufferEnd(A3d_Channel* self, uint32_t flags) { return EndOwnedBy(self, flags, BufferOwnPart); }

static int32_t HOST_MEMBER BufferGetSize(const A3d_Channel* self) { return ((const BufferChannel*)self)->size; }

/* Never null, so that a plug-in may read its size's worth (none) from an empty buffer. */
static const uint8_t* HOST_MEMBER BufferGetData(const A3d_Channel* self) {
    /* One byte shared by the buffers that have no storage. Their size is 0, so a caller that keeps
       to the size reads none of it. */
    static const uint8_t nothing[1] = {0};
    const BufferChannel* buffer = (const BufferChannel*)self;
    return buffer->data ? buffer->data : nothing;
}

/* The bytes may lie inside this very buffer: they are copied before the old storage goes. */
static void StoreBytes(BufferChannel* buffer, const void* bytes, int32_t size) {
    /* An empty store only sets the size; storage and capacity remain. After 8 bytes and then none,
       `size` is 0, `capacity` is 8 and BufferGetData still answers with the old storage. */
    if (!bytes || size <= 0) {
        buffer->size = 0;
        return;
    }
    uint8_t* copy = (uint8_t*)malloc((size_t)size);
    /* Without memory the old bytes and their size stay in place. */
    if (!copy) return;
    memcpy(copy, bytes, (size_t)size);
    free(buffer->data);
    buffer->data = copy;
    buffer->size = size;
    /* Each store that brings bytes allocates exactly their number, so the capacity follows the
       size, downwards too. */
    buffer->capacity = size;
}

static void HOST_MEMBER BufferSetData(A3d_Channel* self, const void* bytes, int32_t size) {
    BufferChannel* buffer = (BufferChannel*)self;
    ++buffer->sets;
    StoreBytes(buffer, bytes, size);
}

static const BufferChannelVtable bufferVtable = {
    CHANNEL_SLOTS(BufferEnd, A3d_Channel_CallChannel, BufferType, A3d_Channel_GetTimeStamp),
    BufferGetSize,
    BufferGetData,
    BufferSetData,
};

BufferChannel* NewBuffer(const char* name) {
    /* The zeroed record is already a valid empty buffer: null data, size 0, capacity 0. */
    BufferChannel* buffer = (BufferChannel*)calloc(1, sizeof *buffer);
    if (!buffer) return NULL;
    A3d_Channel_Construct(&buffer->base);
    buffer->base.vtable = &bufferVtable.channel;
    A3d_Channel_SetChannelName(&buffer->base, name);
    return buffer;
}

void SetBufferOf(BufferChannel* buffer, const void* bytes, int32_t size) { StoreBytes(buffer, bytes, size); }

/* ---- Value Vector ---- */

static void* HOST_MEMBER VectorEnd(A3d_Channel* self, uint32_t flags) { return EndOwnedBy(self, flags, NULL); }

/* The vector goes into storage the caller provides, and the same address comes back. As in
   TextGetText, the const is cast away for the sake of the count. */
static VectorValue* HOST_MEMBER VectorGet(const A3d_Channel* self, VectorValue* result) {
    VectorChannel* vector = (VectorChannel*)self;
    ++vector->gets;
    *result = vector->vector;
    return result;
}

/* The vector arrives by value, so there is no null to test for, unlike in MatrixSet. */
static void HOST_MEMBER VectorSet(A3d_Channel* self, VectorValue value) {
    VectorChannel* vector = (VectorChannel*)self;
    ++vector->sets;
    vector->vector = value;
}

static const VectorChannelVtable vectorVtable = {
    CHANNEL_SLOTS(VectorEnd, A3d_Channel_CallChannel, VectorType, A3d_Channel_GetTimeStamp),
    VectorGet,
    VectorSet,
};

VectorChannel* NewVector(const char* name, float x, float y, float z) {
    VectorChannel* vector = (VectorChannel*)calloc(1, sizeof *vector);
    if (!vector) return NULL;
    A3d_Channel_Construct(&vector->base);
    vector->base.vtable = &vectorVtable.channel;
    A3d_Channel_SetChannelName(&vector->base, name);
    vector->vector.x = x;
    vector->vector.y = y;
    vector->vector.z = z;
    return vector;
}

/* ---- Matrix ---- */

static void* HOST_MEMBER MatrixEnd(A3d_Channel* self, uint32_t flags) { return EndOwnedBy(self, flags, NULL); }

static MatrixValue* HOST_MEMBER MatrixGet(const A3d_Channel* self, MatrixValue* result) {
    MatrixChannel* matrix = (MatrixChannel*)self;
    ++matrix->gets;
    *result = matrix->matrix;
    return result;
}

static void HOST_MEMBER MatrixSet(A3d_Channel* self, const MatrixValue* value) {
    MatrixChannel* matrix = (MatrixChannel*)self;
    ++matrix->sets;
    /* A null matrix is counted as a call but leaves the stored one as it was. */
    if (value) matrix->matrix = *value;
}

static const MatrixChannelVtable matrixVtable = {
    CHANNEL_SLOTS(MatrixEnd, A3d_Channel_CallChannel, MatrixType, A3d_Channel_GetTimeStamp),
    MatrixGet,
    MatrixSet,
};

MatrixChannel* NewMatrix(const char* name) {
    /* The matrix starts as sixteen zeros, not as the identity; a test that wants another start has
       to store it. */
    MatrixChannel* matrix = (MatrixChannel*)calloc(1, sizeof *matrix);
    if (!matrix) return NULL;
    A3d_Channel_Construct(&matrix->base);
    matrix->base.vtable = &matrixVtable.channel;
    A3d_Channel_SetChannelName(&matrix->base, name);
    return matrix;
}

/* ---- Texture ---- */

static void* HOST_MEMBER TextureEnd(A3d_Channel* self, uint32_t flags) { return EndOwnedBy(self, flags, NULL); }

/* The channel's own texture object; the caller takes no reference. */
static Texture9* HOST_MEMBER TextureGet(const A3d_Channel* self) { return ((const TextureChannel*)self)->texture; }

/* Read from the texture's own fields, so that its call record shows the plug-in's calls alone. */
static SurfaceDesc* HOST_MEMBER TextureGetLevelDesc(const A3d_Channel* self, SurfaceDesc* result, uint32_t level) {
    const TextureChannel* channel = (const TextureChannel*)self;
    /* Both conditions are needed: a channel marked `describedByTexture` may still hold a null
       texture, and then there is no table to call through. */
    if (channel->describedByTexture && channel->texture) {
        /* The outcome of GetLevelDesc is not looked at, so the record is cleared first: if the
           call leaves it unfilled, the caller reads zeros and not leftover bytes. */
        memset(result, 0, sizeof *result);
        channel->texture->vtable->GetLevelDesc(channel->texture, level, result);
    } else {
        *result = Texture9_Describe(channel->texture, level);
    }
    return result;
}

static const TextureChannelVtable textureVtable = {
    CHANNEL_SLOTS(TextureEnd, A3d_Channel_CallChannel, TextureType, A3d_Channel_GetTimeStamp),
    TextureGet,
    TextureGetLevelDesc,
};

TextureChannel* NewTexture(const char* name, Texture9* texture) {
    TextureChannel* channel = (TextureChannel*)calloc(1, sizeof *channel);
    if (!channel) return NULL;
    A3d_Channel_Construct(&channel->base);
    channel->base.vtable = &textureVtable.channel;
    A3d_Channel_SetChannelName(&channel->base, name);
    /* Borrowed: no reference is taken here, and TextureEnd has no own part that would release one.
       The texture must last as long as the channel may be asked for it. */
    channel->texture = texture;
    return channel;
}

TextureChannel* NewDirect3DTexture(const char* name, void* texture) {
    /* COM's layout: the object begins with its table, whose slots are those Texture9 declares. */
    TextureChannel* channel = NewTexture(name, (Texture9*)texture);
    if (channel) channel->describedByTexture = 1;
    return channel;
}

/* ---- Probe ---- */

static void* HOST_MEMBER ProbeEnd(A3d_Channel* self, uint32_t flags) { return EndOwnedBy(self, flags, NULL); }

/* The count rises first, so `onCall` sees a `calls` of 1 during the first run. */
static void HOST_MEMBER ProbeCall(A3d_Channel* self) {
    ProbeChannel* probe = (ProbeChannel*)self;
    ++probe->calls;
    if (probe->onCall) probe->onCall(probe, probe->context);
}

/* A probe adds no slots of its own, so its table is the plain channel table and not a larger
   record around one. */
static const A3d_ChannelVtable probeVtable = CHANNEL_SLOTS(ProbeEnd, ProbeCall, ProbeType, A3d_Channel_GetTimeStamp);

ProbeChannel* NewProbe(const char* name) {
    ProbeChannel* probe = (ProbeChannel*)calloc(1, sizeof *probe);
    if (!probe) return NULL;
    A3d_Channel_Construct(&probe->base);
    probe->base.vtable = &probeVtable;
    A3d_Channel_SetChannelName(&probe->base, name);
    return probe;
}

void EndChannel(void* channel) {
    if (!channel) return;
    A3d_Channel* base = (A3d_Channel*)channel;
    /* The call goes through the channel's own table, so each kind runs its own ending. The flag 1
       asks for the memory to be freed as well, so the channel must come from the heap and the
       pointer is dead afterwards. */
    CHANNEL_TABLE(base)->DeletingDestructor(base, 1u);
}
