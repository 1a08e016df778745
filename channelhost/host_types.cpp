/*
 * Builds channels that evaluate, test or print other channels, and turns channel values into text.
 * Each constructor sets a type record and a name, then defines the slots that the evaluating
 * method later reads by position. Sequence, If, Scale and Drain run their children through
 * EvaluateChannel, which also tells the observer, while Trace and Match only read what their
 * children hold. A value channel stores its result in currentValue, because that is its answer
 * when CheckRenderCount refuses a repeated call.
 */
#include "channelhost/host_types.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <a3d/sdk.h>

#include "channelhost/address_match.h"
#include "channelhost/json_text.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/guid_text.h"
#include "host/type_records.h"

namespace channelhost {

namespace {

constexpr GUID traceTypeGuid{0x1001A4D9, 0x0148, 0x4E2F, {0x83, 0x79, 0x50, 0xB2, 0xEE, 0x18, 0xCB, 0xD9}};
constexpr GUID sequenceTypeGuid{0x08489802, 0x060B, 0x482D, {0x86, 0x38, 0x72, 0x97, 0x03, 0x0B, 0xC0, 0x74}};
constexpr GUID scaleTypeGuid{0x5C41E0B7, 0x2D6F, 0x4B1A, {0x9E, 0x33, 0x61, 0x0A, 0xC4, 0x58, 0x7D, 0x92}};
constexpr GUID ifTypeGuid{0x08332ABA, 0xF5BC, 0x4A86, {0xBB, 0x55, 0x28, 0x8D, 0x35, 0x9C, 0x52, 0x3F}};
constexpr GUID drainTypeGuid{0x5E0C41B7, 0x2A93, 0x4D6F, {0x9B, 0x1E, 0x07, 0xC4, 0x6A, 0xD2, 0x38, 0x51}};
constexpr GUID matchTypeGuid{0xA7D2905C, 0x61E4, 0x4B38, {0x8F, 0x0D, 0x3C, 0x95, 0xB1, 0x4E, 0x27, 0xA6}};

// The placeholder name that goes with anyTypeGuid in these types' slots.
constexpr const char* anyTypeName = "Any";

void Append(std::string& out, const char* text) { out.append(text); }

// Writes the high half of each byte first, so 0x1F becomes "1F". An empty buffer becomes two quote
// marks, so that something still stands after the '=' in a trace line.
void AppendHex(std::string& out, const std::uint8_t* data, std::int32_t size) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (size <= 0) {
        Append(out, "\"\"");
        return;
    }
    for (std::int32_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
}

void AppendInteger(std::string& out, std::uint32_t value) {
    // The largest 32-bit value has ten digits, so to_chars cannot run out of room here and its
    // error code needs no test.
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

void AppendFloat(std::string& out, float value) {
    // Without a precision argument to_chars picks the shortest text that reads back as the same
    // float: 0.1f gives "0.1", not "0.100000001". It writes no terminator, so the text is appended
    // up to result.ptr.
    char digits[48];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

namespace {
// One observer and one context serve the whole process. They are plain variables without a lock,
// so set them while no other thread is evaluating.
EvaluationObserver evaluationObserver = nullptr;
void* evaluationObserverContext = nullptr;
}  // namespace

void SetEvaluationObserver(EvaluationObserver observer, void* context) {
    evaluationObserver = observer;
    evaluationObserverContext = context;
}

// For a channel that is no value channel, `value` is left as it was, so callers set it before the
// call. The observer runs after GetFloat has returned and before the caller sees the result.
bool EvaluateChannel(A3d_Channel& channel, float& value) {
    if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(&channel)) {
        value = v->GetFloat();
        if (evaluationObserver) evaluationObserver(evaluationObserverContext, channel, value);
        return true;
    }
    channel.CallChannel();
    return false;
}

// Tries the known channel classes one after another and falls back to the type's name. The value
// channel test comes first, so a Sequence or an If is shown by its stored number, not as
// "<Sequence>" or "<If>".
void AppendChannelValue(std::string& out, A3d_Channel& channel) {
    if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(&channel)) {
        // The base's GetFloat reads the stored value; the channel's own would evaluate it.
        AppendFloat(out, v->Aco_FloatChannel::GetFloat());
    } else if (A3d_TextChannel* t = A3d_As<A3d_TextChannel>(&channel)) {
        if (const char* text = t->GetText())
            AppendJsonString(out, text);
        else
            Append(out, "null");
    } else if (A3d_BufferChannel* b = A3d_As<A3d_BufferChannel>(&channel)) {
        AppendHex(out, b->GetData(), b->GetSize());
    } else if (A3d_VectorChannel* vc = A3d_As<A3d_VectorChannel>(&channel)) {
        A3d_Vector vector = vc->GetVector();
        out.push_back('(');
        AppendFloat(out, vector.x);
        Append(out, ", ");
        AppendFloat(out, vector.y);
        Append(out, ", ");
        AppendFloat(out, vector.z);
        out.push_back(')');
    } else if (A3d_MatrixChannel* m = A3d_As<A3d_MatrixChannel>(&channel)) {
        A3d_Matrix matrix = m->GetMatrix();
        out.push_back('[');
        for (int i = 0; i < 16; ++i) {
            if (i > 0) Append(out, ", ");
            AppendFloat(out, matrix.m[i]);
        }
        out.push_back(']');
    } else if (host::TextureChannel* tc = host::TextureChannel::From(&channel)) {
        // A null StandIn means there is no size to read, so a text without numbers is written.
        if (const host::Texture* texture = tc->StandIn()) {
            Append(out, "<texture ");
            AppendInteger(out, static_cast<std::uint32_t>(texture->Width()));
            out.push_back('x');
            AppendInteger(out, static_cast<std::uint32_t>(texture->Height()));
            out.push_back('>');
        } else {
            Append(out, "<no texture>");
        }
    } else {
        ChannelType type = channel.GetChannelType();
        out.push_back('<');
        // strnlen keeps the read inside the array even when the name fills it and leaves no room
        // for a terminator.
        out.append(type.typeName, strnlen(type.typeName, sizeof type.typeName));
        out.push_back('>');
    }
}

const ChannelType& TraceChannelType() {
    // The record is built at the first call and lives until the program ends, so the reference
    // stays valid. Trace passes its own GUID twice: it is no Aco_FloatChannel and must not claim
    // the Value interface, as the types below do.
    static const ChannelType t = host::MakeHostType("Trace", traceTypeGuid, traceTypeGuid);
    return t;
}

// Sequence and If offer the Value interface, so a Value slot (a decoder slot, a Packetsmith
// argument) takes them like any value channel.
const ChannelType& SequenceChannelType() {
    static const ChannelType t = host::MakeHostType("Sequence", sequenceTypeGuid, valueTypeGuid);
    return t;
}

const ChannelType& IfChannelType() {
    static const ChannelType t = host::MakeHostType("If", ifTypeGuid, valueTypeGuid);
    return t;
}

const ChannelType& ScaleChannelType() {
    static const ChannelType t = host::MakeHostType("Scale", scaleTypeGuid, valueTypeGuid);
    return t;
}

const ChannelType& DrainChannelType() {
    static const ChannelType t = host::MakeHostType("Drain", drainTypeGuid, valueTypeGuid);
    return t;
}

const ChannelType& MatchChannelType() {
    static const ChannelType t = host::MakeHostType("Match", matchTypeGuid, valueTypeGuid);
    return t;
}

// Only the address of `output` is kept, so the output must outlive the Trace.
Trace::Trace(TraceOutput& output, bool changesOnly) : output_(&output), changesOnly_(changesOnly) {
    SetChannelInterfaceType(TraceChannelType());
    SetChannelName("Trace");
    host::DefineHostSlot(*this, shownSlot, true, anyTypeName, anyTypeGuid, "traced channel");
    host::DefineHostSlot(*this, tagsSlot, false, "Text", textTypeGuid, "type tags of the message traced");
    host::DefineHostSlot(*this, numbersSlot, true, "Value", valueTypeGuid, "numbers, as many shown as the tags count");
    host::DefineHostSlot(*this, stringsSlot, true, "Text", textTypeGuid, "strings, as many shown as the tags count");
}

// A position without a child is passed over, so a `count` above the number of links shows only the
// children that are there.
void Trace::AppendLinked(std::int32_t slot, std::int32_t count) {
    for (std::int32_t n = 0; n < count; ++n) {
        A3d_Channel* child = GetChildFromLinkPosition(slot, n);
        if (!child) continue;
        line_.push_back(' ');
        Append(line_, child->GetChannelName());
        line_.push_back('=');
        AppendChannelValue(line_, *child);
    }
}

void Trace::CallChannel() noexcept {
    if (!CheckRenderCount()) return;
    line_.clear();
    Append(line_, linePrefix);
    Append(line_, GetChannelName());
    line_.push_back(':');
    AppendLinked(shownSlot, host::GetLinkCount(*this, shownSlot));
    // With no tags channel linked, the numbers and strings slots are not shown at all, whatever is
    // linked there.
    if (A3d_Channel* tagsChild = GetChildFromLinkPosition(tagsSlot, 0)) {
        AppendLinked(tagsSlot, 1);
        std::int32_t numbers = 0;
        std::int32_t strings = 0;
        const A3d_TextChannel* tags = A3d_As<A3d_TextChannel>(tagsChild);
        // The first character is the ',' that begins a type tag string; the decoder skips it
        // whatever it is, so the count does too.
        if (const char* text = tags ? tags->GetText() : nullptr; text && *text) {
            // The tags ",ifs" count two numbers and one string, so the first two Values and the
            // first Text are shown. Other tag characters add nothing to either count.
            for (const char* c = text + 1; *c; ++c) {
                if (*c == 'i' || *c == 'f') ++numbers;
                if (*c == 's') ++strings;
            }
        }
        AppendLinked(numbersSlot, numbers);
        AppendLinked(stringsSlot, strings);
    }
    if (changesOnly_) {
        // The whole line is compared, so a change in any shown value, name or number of arguments
        // makes it new. lastLine_ holds the last line written and is kept only in this mode.
        if (wroteLine_ && line_ == lastLine_) return;
        lastLine_ = line_;  // assignment reuses lastLine_'s storage once it is large enough
    }
    wroteLine_ = true;
    // The pointer leads into line_, which the next call clears and fills again.
    output_->WriteLine(line_.data(), line_.size());
}

Sequence::Sequence() {
    SetChannelInterfaceType(SequenceChannelType());
    SetChannelName("Sequence");
    host::DefineHostSlot(*this, 0, true, anyTypeName, anyTypeGuid, "evaluated in turn");
}

// A child that is no value channel is still run in its turn but leaves `last` alone: a Value of 3
// followed by a Trace answers 3.
float Sequence::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    float last = 0.0f;
    std::int32_t count = host::GetLinkCount(*this, 0);
    for (std::int32_t n = 0; n < count; ++n) {
        A3d_Channel* child = GetChildFromLinkPosition(0, n);
        float value = 0.0f;
        if (child && EvaluateChannel(*child, value)) last = value;
    }
    currentValue = last;
    return last;
}

If::If(Condition test) : test_(test) {
    SetChannelInterfaceType(IfChannelType());
    SetChannelName("If");
    host::DefineHostSlot(*this, conditionSlot, false, "Value", valueTypeGuid, "condition");
    host::DefineHostSlot(*this, thenSlot, false, anyTypeName, anyTypeGuid, "evaluated when the test holds");
    host::DefineHostSlot(*this, elseSlot, false, anyTypeName, anyTypeGuid, "evaluated when the test does not hold");
}

float If::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    float condition = 0.0f;
    // With no condition linked the test sees 0, so the default test "!= 0" picks the else slot.
    if (A3d_Channel* c = GetChildFromLinkPosition(conditionSlot, 0)) EvaluateChannel(*c, condition);
    A3d_Channel* branch = GetChildFromLinkPosition(test_.Holds(condition) ? thenSlot : elseSlot, 0);
    float ignored = 0.0f;
    // The branch runs for its effect only. Its result reaches the observer but not the If's own
    // value, which stays the condition's.
    if (branch) EvaluateChannel(*branch, ignored);
    currentValue = condition;
    return condition;
}

Drain::Drain(std::int32_t max) : max_(max) {
    SetChannelInterfaceType(DrainChannelType());
    SetChannelName("Drain");
    host::DefineHostSlot(*this, bodySlot, false, "Value", valueTypeGuid, "evaluated while it takes datagrams");
    host::DefineHostSlot(*this, arrivalSlot, false, "Value", valueTypeGuid,
                         "written by the reader for every datagram (its sender port)");
}

// With an arrival channel the child's own result does not count. If the port was 9000, NaN
// replaces it before the evaluation; a reader that writes 9001 ends the NaN and the answer is
// true, while an untouched NaN is replaced by 9000 again and the answer is false.
bool Drain::TakeOne(A3d_Channel& child, Aco_FloatChannel* arrival) {
    // Through EvaluateChannel, so that a failure is reported as anywhere.
    float value = 0.0f;
    if (!arrival) return EvaluateChannel(child, value) && value > 0.0f;  // NaN is no datagram either
    // The qualified call reads the stored number. An unqualified one would go to the channel's own
    // GetFloat and could evaluate it.
    const float before = arrival->Aco_FloatChannel::GetFloat();
    arrival->SetFloat(std::numeric_limits<float>::quiet_NaN());
    EvaluateChannel(child, value);
    if (!std::isnan(arrival->Aco_FloatChannel::GetFloat())) return true;
    arrival->SetFloat(before);
    return false;
}

// The count is tested before the child is run, so with a maximum of 3 the child is not evaluated a
// fourth time. The loop also ends at the first evaluation that takes nothing. With no body linked
// the answer is 0.
float Drain::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    std::int32_t taken = 0;
    if (A3d_Channel* child = GetChildFromLinkPosition(bodySlot, 0)) {
        Aco_FloatChannel* arrival = A3d_As<Aco_FloatChannel>(GetChildFromLinkPosition(arrivalSlot, 0));
        while (taken < max_ && TakeOne(*child, arrival)) ++taken;
    }
    currentValue = static_cast<float>(taken);
    return currentValue;
}

Match::Match(std::string pattern) : pattern_(std::move(pattern)) {
    SetChannelInterfaceType(MatchChannelType());
    SetChannelName("Match");
    host::DefineHostSlot(*this, 0, false, "Text", textTypeGuid, "address matched");
}

// The text is read as it stands, without evaluating the child, so whatever fills it has to run
// earlier in the frame. A missing child, or one that is no Text, answers 0.
float Match::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    const A3d_TextChannel* address = A3d_As<A3d_TextChannel>(GetChildFromLinkPosition(0, 0));
    const char* text = address ? address->GetText() : nullptr;
    currentValue = text && MatchesAddressPattern(pattern_, text) ? 1.0f : 0.0f;
    return currentValue;
}

Scale::Scale(float factor, float offset) : factor_(factor), offset_(offset) {
    SetChannelInterfaceType(ScaleChannelType());
    SetChannelName("Scale");
    host::DefineHostSlot(*this, inputSlot, false, "Value", valueTypeGuid, "scaled");
}

// With factor 100 and offset 10 an input of 0.5 answers 60. With no child linked the input is 0
// and the answer is the offset alone.
float Scale::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    float input = 0.0f;
    if (A3d_Channel* c = GetChildFromLinkPosition(inputSlot, 0)) EvaluateChannel(*c, input);
    currentValue = input * factor_ + offset_;
    return currentValue;
}

}  // namespace channelhost
