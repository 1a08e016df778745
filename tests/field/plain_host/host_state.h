/* What this host keeps of its own behind every channel, and the host itself: the state that the
 * 24 host bytes of A3d_Channel lead to, the types a plug-in only passes on, the lines the sinks
 * wrote, and the operations the host's own program uses (linking, frames), which HighPoly
 * exports to nobody: the program finds them through the `host` word of any channel it made. */
#pragma once

#include "host_declared.h"

/* In `signature` while a channel is constructed; a destroyed one gets HOST_DESTROYED. */
#define HOST_SIGNATURE 0x43484C50u /* "PLHC" */
#define HOST_DESTROYED 0x44414544u /* "DEAD" */

/* What the host's ChannelType constructor puts in the five host words, each its own, so that
 * a word a plug-in should leave alone shows when it did not. */
#define HOST_WORD(index) ((int32_t)(0x48570000 + (index)))

/* One slot: its definition as the channel gave it, and the children linked there in link
 * order (an ordinary slot holds at most one). */
typedef struct HostSlot {
    int32_t defined;
    ChildCreation definition;
    A3d_Channel** children;
    int32_t count;
    int32_t capacity;
} HostSlot;

/* Everything the host keeps of one channel. */
typedef struct HostChannelState {
    char* name;
    ChannelType type;
    HostSlot* slots;
    int32_t slotCount;
    int32_t announcedSlots;       /* what SetChildCreationCount said, -1 before it */
    int32_t definitionsReceived;  /* SetChildCreateType calls */
    uint32_t timeStamp;
    char* renderCountName;
    A3d_ChannelGroup* group;
    int32_t metaDataCount;
    /* The once-per-frame setting and the frame the channel last ran in. */
    int32_t oncePerFrame;
    int32_t ranInFrame;
    uint32_t lastFrame;
    /* Aco_FloatChannel's values beyond currentValue. */
    float oldValue;
    float defaultValue;
    int32_t defaultSetting;
    int32_t valueSet;
} HostChannelState;

/* The list of run-time libraries DoDependencyInit fills. */
#define HOST_LIST_NAMES 16
struct A3d_List {
    int32_t count;
    char names[HOST_LIST_NAMES][64];
};

/* A saved channel: bytes written by SaveChannel, read back by LoadChannel. */
struct A3dFileSaver {
    uint8_t bytes[512];
    int32_t size;
};
struct A3dFileLoader {
    const uint8_t* bytes;
    int32_t size;
    int32_t position;
};
struct A3d_ChannelGroup {
    int32_t members;
};

/* The sinks' call forms, as a line records which one was used. */
enum { FORM_TEXT = 1, FORM_TEXT_TEXT = 2, FORM_TEXT_INTEGER = 3, FORM_TEXT_FLOAT = 4 };

#define HOST_LINE_CAPACITY 3200
#define HOST_LINES 256

/* One line a sink wrote: the whole text, where its second part begins, and who wrote it. */
typedef struct HostLine {
    int32_t level;
    int32_t form;
    int32_t split;
    const A3d_Channel* channel;
    char channelName[32]; /* the writer's name when it wrote */
    char text[HOST_LINE_CAPACITY];
} HostLine;

#define HOST_LIVE_CAPACITY 128

typedef enum HostLinkResult { LINK_DONE = 0, LINK_NO_SLOT = -1, LINK_REFUSED = -2, LINK_NO_MEMORY = -3 } HostLinkResult;

typedef struct PlainHost {
    /* The frame count CheckRenderCount compares with. */
    uint32_t frame;
    /* Every line since the program last emptied the list. */
    HostLine lines[HOST_LINES];
    int32_t lineCount;
    int32_t linesLost;
    int32_t echo; /* print each line as it comes */
    /* Every channel constructed and not yet destroyed. */
    A3d_Channel* live[HOST_LIVE_CAPACITY];
    int32_t liveCount;
    int32_t liveLost;

    /* The host's own operations. */
    HostLinkResult (*Link)(A3d_Channel* parent, int32_t slot, A3d_Channel* child);
    void (*Unlink)(A3d_Channel* parent, int32_t slot, A3d_Channel* child);
    void (*SetOncePerFrame)(A3d_Channel* channel, int32_t on);
} PlainHost;
