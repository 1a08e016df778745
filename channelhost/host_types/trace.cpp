/*
 * Builds one line of text per call from the values of linked channels and hands it to a
 * TraceOutput. Make checks the graph file's fields first and then creates the Trace, whose
 * constructor defines the four slots. CallChannel assembles the line in line_, which AppendLinked
 * extends for one slot at a time, with AppendChannelValue choosing the notation by the channel's
 * type. The tags text decides how many numbers and strings follow the children. The finished line
 * is written at once or, with changesOnly_, compared with lastLine_ first.
 */
#include "channelhost/host_types/trace.h"

#include <algorithm>
#include <cstring>

#include "channelhost/problems.h"
#include "channelhost/text_format.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/type_records.h"

namespace channelhost {

namespace {

constexpr GUID traceTypeGuid{0x1001A4D9, 0x0148, 0x4E2F, {0x83, 0x79, 0x50, 0xB2, 0xEE, 0x18, 0xCB, 0xD9}};

void Append(std::string& out, const char* text) { out.append(text); }

// A Trace's numbers and strings are shown as its tags count them: without the tags there is
// nothing to count by, and one that is also among the children would show a leftover anyway.
void CheckArguments(FieldReader& fields) {
    ProblemList& problems = fields.Problems();
    if (!fields.Has("tags"))
        for (const char* field : {"numbers", "strings"})
            if (fields.Has(field))
                problems.Add(fields.Where(field), "needs \"tags\": the Text holding the message's type tags, which say "
                                                  "how many of these the message has");
    const Json* children = fields.Find("children");
    // Without a list of children no name can be given twice, so the second check has nothing to
    // compare.
    if (!children || !children->is_array()) return;
    auto isChild = [&](const Json& name) { return std::find(children->begin(), children->end(), name) != children->end(); };
    for (const char* field : {"tags", "numbers", "strings"}) {
        const Json* named = fields.Find(field);
        if (!named) continue;
        // A single name becomes a list of one, so the loop below serves both forms. The
        // conditional yields a temporary in either case, which the reference keeps alive until the
        // end of this pass.
        const Json& names = named->is_array() ? *named : Json::array({*named});
        for (const Json& name : names)
            if (name.is_string() && isChild(name))
                problems.Add(fields.Where(field), Quoted(name.get<std::string>()) +
                                                      " is also one of the children; name it only here, so that it "
                                                      "shows only when the message has it");
    }
}

}  // namespace

void AppendChannelValue(std::string& out, A3d_Channel& channel) {
    if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(&channel)) {
        // The base's GetFloat reads the stored value; the channel's own would evaluate it.
        AppendNumber(out, v->Aco_FloatChannel::GetFloat());
    } else if (A3d_TextChannel* t = A3d_As<A3d_TextChannel>(&channel)) {
        // A null text reads as a bare null, which stays distinct from a Text holding the word
        // "null", since that one is quoted.
        if (const char* text = t->GetText())
            AppendJsonString(out, text);
        else
            Append(out, "null");
    } else if (A3d_BufferChannel* b = A3d_As<A3d_BufferChannel>(&channel)) {
        // The test also keeps a negative size from the cast, which would turn it into a huge
        // length.
        if (b->GetSize() > 0)
            AppendHex(out, b->GetData(), static_cast<std::size_t>(b->GetSize()));
        else
            Append(out, "\"\"");
    } else if (A3d_VectorChannel* vc = A3d_As<A3d_VectorChannel>(&channel)) {
        A3d_Vector vector = vc->GetVector();
        out.push_back('(');
        AppendNumber(out, vector.x);
        Append(out, ", ");
        AppendNumber(out, vector.y);
        Append(out, ", ");
        AppendNumber(out, vector.z);
        out.push_back(')');
    } else if (A3d_MatrixChannel* m = A3d_As<A3d_MatrixChannel>(&channel)) {
        A3d_Matrix matrix = m->GetMatrix();
        out.push_back('[');
        for (int i = 0; i < 16; ++i) {
            if (i > 0) Append(out, ", ");
            AppendNumber(out, matrix.m[i]);
        }
        out.push_back(']');
    } else if (host::TextureChannel* tc = host::TextureChannel::From(&channel)) {
        if (const host::Texture* texture = tc->StandIn()) {
            Append(out, "<texture ");
            AppendNumber(out, texture->Width());
            out.push_back('x');
            AppendNumber(out, texture->Height());
            out.push_back('>');
        } else {
            Append(out, "<no texture>");
        }
    } else {
        ChannelType type = channel.GetChannelType();
        out.push_back('<');
        // The length is bounded by the array, so a type name that fills it without a terminating
        // zero is not read past its end.
        AppendPrintable(out, std::string_view(type.typeName, strnlen(type.typeName, sizeof type.typeName)));
        out.push_back('>');
    }
}

const ChannelType& TraceChannelType() {
    static const ChannelType t = host::MakeHostType("Trace", traceTypeGuid, traceTypeGuid);
    return t;
}

// The output is kept as a pointer and not owned, so it must outlive the Trace.
Trace::Trace(TraceOutput& output, bool changesOnly) : output_(&output), changesOnly_(changesOnly) {
    SetChannelInterfaceType(TraceChannelType());
    SetChannelName("Trace");
    host::DefineHostSlot(*this, shownSlot, true, anyTypeName, anyTypeGuid, "traced channel");
    host::DefineHostSlot(*this, tagsSlot, false, "Text", textTypeGuid, "type tags of the message traced");
    host::DefineHostSlot(*this, numbersSlot, true, "Value", valueTypeGuid, "numbers, as many shown as the tags count");
    host::DefineHostSlot(*this, stringsSlot, true, "Text", textTypeGuid, "strings, as many shown as the tags count");
}

A3d_Channel* Trace::Make(HostTypeInput& input) {
    // Problems are only collected here; the Trace is made either way.
    CheckArguments(input.fields);
    // A missing field and one that is not a boolean both give false; Flag has already reported the
    // latter.
    const bool changes = input.fields.Flag("changes").value_or(false);
    return new Trace(input.traceOutput, changes);
}

void Trace::AppendLinked(std::int32_t slot, std::int32_t count) {
    for (std::int32_t n = 0; n < count; ++n) {
        A3d_Channel* child = GetChildFromLinkPosition(slot, n);
        // The count may come from the tags and exceed what is linked, so a position without a
        // channel is skipped.
        if (!child) continue;
        line_.push_back(' ');
        Append(line_, child->GetChannelName());
        line_.push_back('=');
        AppendChannelValue(line_, *child);
    }
}

void Trace::CallChannel() noexcept {
    // This comes before line_ is touched, so a refused call leaves the state as it was.
    if (!CheckRenderCount()) return;
    line_.clear();
    Append(line_, linePrefix);
    Append(line_, GetChannelName());
    line_.push_back(':');
    AppendLinked(shownSlot, host::GetLinkCount(*this, shownSlot));
    // With no channel linked here, the numbers and strings are left out altogether.
    if (A3d_Channel* tagsChild = GetChildFromLinkPosition(tagsSlot, 0)) {
        AppendLinked(tagsSlot, 1);
        std::int32_t numbers = 0;
        std::int32_t strings = 0;
        const A3d_TextChannel* tags = A3d_As<A3d_TextChannel>(tagsChild);
        // The first character is the ',' that begins a type tag string; the decoder skips it
        // whatever it is, so the count does too.
        if (const char* text = tags ? tags->GetText() : nullptr; text && *text) {
            // For ",ifs" this counts two numbers and one string; for "if" without the comma the
            // 'i' is skipped and one number is counted.
            for (const char* c = text + 1; *c; ++c) {
                if (*c == 'i' || *c == 'f') ++numbers;
                if (*c == 's') ++strings;
            }
        }
        // Numbers come before strings whatever the order of the tags: ",sf" still shows its number
        // first.
        AppendLinked(numbersSlot, numbers);
        AppendLinked(stringsSlot, strings);
    }
    if (changesOnly_) {
        if (wroteLine_ && line_ == lastLine_) return;
        lastLine_ = line_;  // assignment reuses lastLine_'s storage once it is large enough
    }
    wroteLine_ = true;
    output_->WriteLine(line_.data(), line_.size());
}

}  // namespace channelhost
