#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

namespace channelhost {

// Where a Trace's lines go. A line arrives without its newline and lives only during the call.
class TraceOutput {
public:
    virtual ~TraceOutput() = default;
    virtual void WriteLine(const char* text, std::size_t length) = 0;
};

// Appends how `channel`'s value reads in a trace line: a Value its shortest float (a plug-in
// value channel its stored value, without evaluating it), a Text a JSON string or null, a
// Buffer uppercase hex ("" when empty), a Value Vector "(x, y, z)", a Matrix
// "[m0, ..., m15]", a Texture "<texture WxH>" and anything else "<TypeName>".
// `out` grows only when its capacity is too small, so a steady trace reuses its storage.
void AppendChannelValue(std::string& out, A3d_Channel& channel);

const ChannelType& TraceChannelType();

// Trace: every call writes "trace NAME: CHILD=VALUE CHILD=VALUE ..." for the channels linked at
// its first slot, reading their values without evaluating them. A message's arguments follow:
// the type tag Text at slot 1, then as many of the Values at slot 2 as the tags have 'i' and
// 'f', and as many of the Texts at slot 3 as they have 's', so that an argument the message
// does not have is not shown with what an earlier message left there. The tags are counted from
// their second character, as a decoder reads them. With `changesOnly`, a call writes only when
// the line differs from the last one it wrote. Under the host's forced once-per-frame setting a
// second call in a frame writes nothing.
class Trace : public A3d_Channel {
public:
    static constexpr const char* linePrefix = "trace ";
    static constexpr std::int32_t shownSlot = 0;
    static constexpr std::int32_t tagsSlot = 1;
    static constexpr std::int32_t numbersSlot = 2;
    static constexpr std::int32_t stringsSlot = 3;

    Trace(TraceOutput& output, bool changesOnly);
    void CallChannel() noexcept override;

    // A Trace from a graph file's fields "changes", "tags", "numbers" and "strings".
    static A3d_Channel* Make(HostTypeInput& input);

private:
    // Appends " NAME=VALUE" for the first `count` channels linked at `slot`.
    void AppendLinked(std::int32_t slot, std::int32_t count);

    TraceOutput* output_;
    bool changesOnly_;
    bool wroteLine_ = false;
    std::string line_;
    std::string lastLine_;
};

}  // namespace channelhost
