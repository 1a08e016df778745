#pragma once
#include <cstddef>
#include <string>

#include <a3d/sdk.h>

#include "channelhost/condition.h"
#include "host/channel_ops.h"

// The channel types that channelhost adds to the host's data channels: Trace prints its
// children, Sequence and If evaluate theirs. They live in the graph like any channel, with slot
// definitions of their own, so the host's link checks apply to them as to a plug-in. Under the
// host's forced once-per-frame setting a second call in a frame does nothing (Sequence and If
// answer their last value).
namespace channelhost {

// Where a Trace's lines go. A line arrives without its newline and lives only during the call.
class TraceOutput {
public:
    virtual ~TraceOutput() = default;
    virtual void WriteLine(const char* text, std::size_t length) = 0;
};

// Evaluates `channel` the way the host does: a value channel through GetFloat, any other
// through CallChannel. Returns whether it was a value channel; its result goes to `value`.
// Every evaluation by channelhost (the frame loop, Sequence, If) goes through here.
bool EvaluateChannel(A3d_Channel& channel, float& value);

// Told of every value channel's result that EvaluateChannel sees, so that a failure (a negative
// status) can be reported; null for none. It runs inside an evaluation: it must not block,
// allocate per call or throw.
using EvaluationObserver = void (*)(void* context, A3d_Channel& channel, float value);
void SetEvaluationObserver(EvaluationObserver observer, void* context);

// Appends how `channel`'s value reads in a trace or status line: a Value its shortest float
// (a plug-in value channel its stored value, without evaluating it), a Text a JSON string or
// null, a Buffer uppercase hex ("" when empty), a Value Vector "(x, y, z)", a Matrix
// "[m0, ..., m15]", a Texture "<texture WxH>" and anything else "<TypeName>".
// `out` grows only when its capacity is too small, so a steady trace reuses its storage.
void AppendChannelValue(std::string& out, A3d_Channel& channel);

// Appends the shortest text that reads back as `value`.
void AppendFloat(std::string& out, float value);

const ChannelType& TraceChannelType();
const ChannelType& SequenceChannelType();
const ChannelType& IfChannelType();
const ChannelType& DrainChannelType();
const ChannelType& MatchChannelType();
const ChannelType& ScaleChannelType();

// Trace: every call writes "trace NAME: CHILD=VALUE CHILD=VALUE ..." for the channels linked at
// its first slot, reading their values without evaluating them. A message's arguments follow:
// the type tag Text at slot 1, then as many of the Values at slot 2 as the tags have 'i' and
// 'f', and as many of the Texts at slot 3 as they have 's', so that an argument the message
// does not have is not shown with what an earlier message left there. The tags are counted from
// their second character, as a decoder reads them. With `changesOnly`, a call writes only when
// the line differs from the last one it wrote.
class Trace : public A3d_Channel {
public:
    static constexpr const char* linePrefix = "trace ";
    static constexpr std::int32_t shownSlot = 0;
    static constexpr std::int32_t tagsSlot = 1;
    static constexpr std::int32_t numbersSlot = 2;
    static constexpr std::int32_t stringsSlot = 3;

    Trace(TraceOutput& output, bool changesOnly);
    void CallChannel() noexcept override;

private:
    // Appends " NAME=VALUE" for the first `count` channels linked at `slot`.
    void AppendLinked(std::int32_t slot, std::int32_t count);

    TraceOutput* output_;
    bool changesOnly_;
    bool wroteLine_ = false;
    std::string line_;
    std::string lastLine_;
};

// Sequence: a value channel that evaluates the channels linked at its repeating slot in turn;
// its value is that of the last value channel among them (0 when there is none).
class Sequence : public Aco_FloatChannel {
public:
    Sequence();
    float GetFloat() noexcept override;
};

// If: a value channel that evaluates its condition (slot 0, a value channel) and tests the
// value against its test ("!= 0" unless set), then evaluates the channel at slot 1 when the
// test holds, else the one at slot 2 if there is one. Its value is the condition's, so an If
// can guard a decoder without hiding the decoder's status.
class If : public Aco_FloatChannel {
public:
    static constexpr std::int32_t conditionSlot = 0;
    static constexpr std::int32_t thenSlot = 1;
    static constexpr std::int32_t elseSlot = 2;

    explicit If(Condition test = {});
    float GetFloat() noexcept override;

private:
    Condition test_;
};

}  // namespace channelhost

namespace channelhost {

// Scale: a value channel that evaluates its one child (slot 0, a value channel) and answers its
// value times `factor` plus `offset`: a fader's 0 to 1 made 0 to 100 before it is sent on.
class Scale : public Aco_FloatChannel {
public:
    static constexpr std::int32_t inputSlot = 0;

    Scale(float factor, float offset);
    float GetFloat() noexcept override;

private:
    float factor_;
    float offset_;
};

// Drain: a value channel that evaluates its child (a value channel) again and again, at most
// `max` times per call, and answers how many of those evaluations took a datagram. Without an
// arrival Value (slot 1) an evaluation took one when the child answered more than 0. A reader's
// status does not always say so (Harkport answers a string message with its previous status, 0
// after an empty poll; Portcatch answers an empty datagram with 0), so a Value that the reader
// writes for every datagram, its sender port, may say it instead: the drain sets it to NaN,
// which no port is, before each evaluation, goes on while the evaluation wrote it, and puts the
// last port back when nothing came. The bound keeps a flood from holding the frame for long.
class Drain : public Aco_FloatChannel {
public:
    static constexpr std::int32_t defaultMax = 1000;
    static constexpr std::int32_t largestMax = 1000000;
    static constexpr std::int32_t bodySlot = 0;
    static constexpr std::int32_t arrivalSlot = 1;

    explicit Drain(std::int32_t max = defaultMax);
    float GetFloat() noexcept override;

private:
    // Evaluates the child once; whether it took a datagram.
    bool TakeOne(A3d_Channel& child, Aco_FloatChannel* arrival);

    std::int32_t max_;
};

// Match: a value channel that answers 1 when the text of its Text child, an OSC address, matches
// the address pattern it was made with (see address_match.h), else 0 (no text included).
class Match : public Aco_FloatChannel {
public:
    explicit Match(std::string pattern);
    float GetFloat() noexcept override;

private:
    std::string pattern_;
};


}  // namespace channelhost
