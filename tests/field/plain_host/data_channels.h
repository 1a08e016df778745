/* The host's data channels, written in C: Value (an Aco_FloatChannel), Text, Buffer, Value
 * Vector, Matrix and Texture, and a probe of any type that notes each run. Each is a C record that
 * begins with the host's channel, whose virtual table holds A3d_Channel's twenty slots (HighPoly's
 * operations, but for the destructor, GetChannelType, the Text's time stamp, the Value's and the
 * probe's CallChannel) followed by its interface's own operations in the host's order. Each answers GetChannelType with its host type's
 * name and GUID, as type and base type, which is what a plug-in's checked cast compares.
 *
 * Each counts the calls a plug-in makes of it, so that a test sees which operation ran. */
#pragma once

#include "host_declared.h"
#include "texture9.h"

typedef struct ValueChannel ValueChannel;
struct ValueChannel {
    Aco_FloatChannel base;
    int32_t evaluations;
    int32_t sets;
    /* When set, runs at each evaluation before the value is returned. */
    void (*onEvaluate)(ValueChannel* self, void* context);
    void* context;
};

typedef struct TextChannel {
    A3d_Channel base;
    char* text; /* null: no text */
    uint32_t stamp;
    int32_t gets;
    int32_t sets;
} TextChannel;

typedef struct BufferChannel {
    A3d_Channel base;
    uint8_t* data;
    int32_t size;
    int32_t capacity;
    int32_t sets;
} BufferChannel;

typedef struct VectorValue {
    float x;
    float y;
    float z;
} VectorValue;

typedef struct VectorChannel {
    A3d_Channel base;
    VectorValue vector;
    int32_t gets;
    int32_t sets;
} VectorChannel;

typedef struct MatrixValue {
    float m[16];
} MatrixValue;

typedef struct MatrixChannel {
    A3d_Channel base;
    MatrixValue matrix;
    int32_t gets;
    int32_t sets;
} MatrixChannel;

typedef struct TextureChannel {
    A3d_Channel base;
    Texture9* texture; /* the host's; null: none */
    /* The level description comes from the texture itself (a texture of Direct3D's own), not
     * from the stand-in's fields. */
    int describedByTexture;
} TextureChannel;

typedef struct ProbeChannel ProbeChannel;
struct ProbeChannel {
    A3d_Channel base;
    int32_t calls;
    void (*onCall)(ProbeChannel* self, void* context);
    void* context;
};

/* The interfaces' own slots, behind A3d_Channel's twenty. */
typedef struct TextChannelVtable {
    A3d_ChannelVtable channel;
    const char* (HOST_MEMBER* GetText)(const A3d_Channel* self);
    void (HOST_MEMBER* SetText)(A3d_Channel* self, const char* text);
} TextChannelVtable;

typedef struct BufferChannelVtable {
    A3d_ChannelVtable channel;
    int32_t (HOST_MEMBER* GetSize)(const A3d_Channel* self);
    const uint8_t* (HOST_MEMBER* GetData)(const A3d_Channel* self);
    void (HOST_MEMBER* SetData)(A3d_Channel* self, const void* data, int32_t size);
} BufferChannelVtable;

typedef struct VectorChannelVtable {
    A3d_ChannelVtable channel;
    VectorValue* (HOST_MEMBER* GetVector)(const A3d_Channel* self, VectorValue* result);
    void (HOST_MEMBER* SetVector)(A3d_Channel* self, VectorValue vector);
} VectorChannelVtable;

typedef struct MatrixChannelVtable {
    A3d_ChannelVtable channel;
    MatrixValue* (HOST_MEMBER* GetMatrix)(const A3d_Channel* self, MatrixValue* result);
    void (HOST_MEMBER* SetMatrix)(A3d_Channel* self, const MatrixValue* matrix);
} MatrixChannelVtable;

typedef struct TextureChannelVtable {
    A3d_ChannelVtable channel;
    Texture9* (HOST_MEMBER* GetTexture)(const A3d_Channel* self);
    SurfaceDesc* (HOST_MEMBER* GetLevelDesc)(const A3d_Channel* self, SurfaceDesc* result, uint32_t level);
} TextureChannelVtable;

_Static_assert(sizeof(VectorValue) == 12 && sizeof(MatrixValue) == 64, "three and sixteen floats");
_Static_assert(HOST_SLOT_OF(TextChannelVtable, GetText) == 20 && HOST_SLOT_OF(TextChannelVtable, SetText) == 21, "Text");
_Static_assert(HOST_SLOT_OF(BufferChannelVtable, GetSize) == 20 && HOST_SLOT_OF(BufferChannelVtable, SetData) == 22, "Buffer");
_Static_assert(HOST_SLOT_OF(VectorChannelVtable, SetVector) == 21 && HOST_SLOT_OF(MatrixChannelVtable, SetMatrix) == 21,
               "Value Vector and Matrix");
_Static_assert(HOST_SLOT_OF(TextureChannelVtable, GetTexture) == 20 && HOST_SLOT_OF(TextureChannelVtable, GetLevelDesc) == 21,
               "Texture");

/* New channels, named `name`; null when no memory could be had. */
ValueChannel* NewValue(const char* name, float value);
TextChannel* NewText(const char* name, const char* text);
BufferChannel* NewBuffer(const char* name);
VectorChannel* NewVector(const char* name, float x, float y, float z);
MatrixChannel* NewMatrix(const char* name);
TextureChannel* NewTexture(const char* name, Texture9* texture);
/* A Texture channel of a texture of Direct3D's own (an IDirect3DTexture9*, not released here),
 * which describes its levels itself. */
TextureChannel* NewDirect3DTexture(const char* name, void* texture);
ProbeChannel* NewProbe(const char* name);

/* Ends any channel, host's or plug-in's, as the host does: slot 0, deleting. Null: nothing. */
void EndChannel(void* channel);

/* What the data channels hold, read and set by the test itself: not counted as a plug-in's calls. */
const char* TextOf(TextChannel* text);
void SetTextOf(TextChannel* text, const char* value);
void SetBufferOf(BufferChannel* buffer, const void* bytes, int32_t size);
float ValueOf(ValueChannel* value);
void SetValueOf(ValueChannel* value, float number);
