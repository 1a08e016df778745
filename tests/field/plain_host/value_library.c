/* The Value library written in C: Aco_FloatChannel, exported under its decorated names
 * (value_library.def.in) and nothing else. Its current value is the float at 40; what else a value
 * channel has (the old value, the default and its setting) the host keeps with the channel's
 * state. */
#include <stdlib.h>

#include "host_state.h"

/* Gives the state only for a non-null channel that carries the host's signature. Callers must
   handle NULL, and each accessor below has its own fallback for it. */
static HostChannelState* StateOf(const A3d_Channel* channel) {
    return channel && channel->signature == HOST_SIGNATURE ? channel->state : NULL;
}

/* An unchecked cast: the channel must really have been allocated as an Aco_FloatChannel, or
   currentValue lies outside it. */
static Aco_FloatChannel* AsValue(A3d_Channel* channel) { return (Aco_FloatChannel*)channel; }

static void* HOST_MEMBER DeletingDestructor(A3d_Channel* self, uint32_t flags);

/* A3d_Channel's operations come from HighPoly, but for the destructor and (in one reading)
 * CallChannel. */
static const Aco_FloatChannelVtable floatChannelVtable = {
    {
        DeletingDestructor,
        VALUE_CALL_CHANNEL,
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
    },
    Aco_FloatChannel_GetFloat,
    Aco_FloatChannel_GetOldFloat,
    Aco_FloatChannel_SetFloat,
    Aco_FloatChannel_GetDefaultFloat,
    Aco_FloatChannel_SetDefaultFloat,
    Aco_FloatChannel_GetDefaultFloatSetting,
    Aco_FloatChannel_SetDefaultFloatSetting,
};

/* The table is stored after the base constructor, so this one stays in place. The value is written
   directly, not through SetFloat, which would set valueSet and so hide a default. */
A3d_Channel* HOST_MEMBER Aco_FloatChannel_Construct(A3d_Channel* self) {
    A3d_Channel_Construct(self);
    self->vtable = &floatChannelVtable.channel;
    AsValue(self)->currentValue = 0.0f;
    return self;
}

/* Both channels must be value channels. The raw currentValue is copied, not GetFloat's answer,
   which may be the default. */
A3d_Channel* HOST_MEMBER Aco_FloatChannel_Copy(A3d_Channel* self, const A3d_Channel* other) {
    A3d_Channel_Copy(self, other);
    self->vtable = &floatChannelVtable.channel;
    AsValue(self)->currentValue = ((const Aco_FloatChannel*)other)->currentValue;
    return self;
}

/* Leaves the vtable alone, since self is already constructed and may belong to a derived class. */
A3d_Channel* HOST_MEMBER Aco_FloatChannel_Assign(A3d_Channel* self, const A3d_Channel* other) {
    A3d_Channel_Assign(self, other);
    AsValue(self)->currentValue = ((const Aco_FloatChannel*)other)->currentValue;
    return self;
}

/* Puts this class's table back first, so a virtual call during base destruction cannot reach a
   derived override. The memory is not freed here. */
void HOST_MEMBER Aco_FloatChannel_Destruct(A3d_Channel* self) {
    self->vtable = &floatChannelVtable.channel;
    A3d_Channel_Destruct(self);
}

/* Bit 0 of flags decides on freeing: 0 only destroys, 1 also frees, which needs storage from this
   run-time's malloc. */
static void* HOST_MEMBER DeletingDestructor(A3d_Channel* self, uint32_t flags) {
    Aco_FloatChannel_Destruct(self);
    if (flags & 1u) free(self);
    return self;
}

#if !A3D_READING_VALUE_CALL_CHANNEL
/* A value channel runs by evaluating GetFloat, the derived class's when it has one. */
void HOST_MEMBER Aco_FloatChannel_CallChannel(A3d_Channel* self) { FLOAT_TABLE(self)->GetFloat(self); }
#endif

/* The default wins only while its setting is on and valueSet is 0. With default 5 it gives 5, but
   after SetFloat(0) it gives 0. */
float HOST_MEMBER Aco_FloatChannel_GetFloat(A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    if (state && state->defaultSetting && !state->valueSet) return state->defaultValue;
    return AsValue(self)->currentValue;
}

HostValue HOST_MEMBER Aco_FloatChannel_GetOldFloat(A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    return state ? state->oldValue : 0.0f;
}

void HOST_MEMBER Aco_FloatChannel_SetFloat(A3d_Channel* self, float value) {
    HostChannelState* state = StateOf(self);
    if (state) {
        /* Must come before the write below. It keeps the raw value: with currentValue 0 and
           default 5 showing, SetFloat(3) leaves 0 here, not 5. */
        state->oldValue = AsValue(self)->currentValue;
        state->valueSet = 1;
    }
    AsValue(self)->currentValue = value;
}

/* Answers the stored default even while its setting is off. */
HostValue HOST_MEMBER Aco_FloatChannel_GetDefaultFloat(A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    return state ? state->defaultValue : 0.0f;
}

void HOST_MEMBER Aco_FloatChannel_SetDefaultFloat(A3d_Channel* self, HostValue value) {
    HostChannelState* state = StateOf(self);
    if (state) state->defaultValue = (float)value;
}

HostBool HOST_MEMBER Aco_FloatChannel_GetDefaultFloatSetting(A3d_Channel* self) {
    const HostChannelState* state = StateOf(self);
    return HOST_BOOL(state && state->defaultSetting);
}

/* Does not clear valueSet, so switching the default on after a SetFloat leaves GetFloat's answer
   unchanged. */
void HOST_MEMBER Aco_FloatChannel_SetDefaultFloatSetting(A3d_Channel* self, HostBool on) {
    HostChannelState* state = StateOf(self);
    if (state) state->defaultSetting = HOST_TRUE(on);
}
