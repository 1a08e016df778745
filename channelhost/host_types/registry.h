#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <a3d/sdk.h>

#include "channelhost/graph_schema.h"
#include "channelhost/host_types/host_type.h"

// The host types a graph file may use beside the plug-ins: the host's data channels and
// channelhost's own. One entry each, with all the loader, the help text and the types command
// know of the type, so that a new host type is its class and one entry in registry.cpp.
namespace channelhost {

// How a host type takes the list in its "children" field, for a type that has that field.
struct ChildRule {
    // Any number, each linked at slot 0 in turn; only read (Trace).
    static constexpr ChildRule Reads() { return {}; }
    // Any number, each linked at slot 0 in turn, and evaluated (Sequence).
    static constexpr ChildRule EvaluatesInTurn() { return With(0, SIZE_MAX, nullptr, true, false); }
    // Exactly one, at slot 0, only read (Match) or evaluated (Scale, Drain); `wrongCount` is the
    // problem with a list of another length.
    static constexpr ChildRule ReadsOne(const char* wrongCount) { return With(1, 1, wrongCount, false, false); }
    static constexpr ChildRule EvaluatesOne(const char* wrongCount) { return With(1, 1, wrongCount, true, false); }
    // From `least` to `most`, the n-th at slot n, evaluated (If's condition, then, else).
    static constexpr ChildRule EvaluatesBySlot(std::size_t least, std::size_t most, const char* wrongCount) {
        return With(least, most, wrongCount, true, true);
    }

    std::size_t least = 0;
    std::size_t most = SIZE_MAX;
    // The problem when the list is shorter than `least` or longer than `most`.
    const char* wrongCount = nullptr;
    // The channel evaluates its children, which the loader follows for loops and depth, or only
    // reads them.
    bool evaluates = false;
    // The n-th name goes to slot n, or every one to slot 0.
    bool slotEach = false;

private:
    static constexpr ChildRule With(std::size_t least, std::size_t most, const char* wrongCount, bool evaluates,
                                    bool slotEach) {
        ChildRule rule;
        rule.least = least;
        rule.most = most;
        rule.wrongCount = wrongCount;
        rule.evaluates = evaluates;
        rule.slotEach = slotEach;
        return rule;
    }
};

struct HostType {
    const char* name;
    // What a channel of the type does, in one sentence.
    const char* summary;
    // The fields it takes beside every channel's, in the order the help text lists them;
    // "children" among them when it has children, which it then takes by `children`.
    std::vector<FieldSchema> fields;
    ChildRule children;
    // Makes a channel of the type from its fields, with a problem for each field that is wrong.
    // The loader names the channel, adds it to the graph and links its children.
    A3d_Channel* (*make)(HostTypeInput& input);
    // Links what the type's own fields name beyond `children` and the fields with a slot, or
    // null for a type that has no such field.
    void (*link)(FieldLinker& linker) = nullptr;
    // The most times one evaluation of the channel evaluates each channel it evaluates (a
    // Drain's max), or null for once: what a frame may cost, which `check` weighs.
    double (*repeats)(const A3d_Channel& channel) = nullptr;
    // What handling `messages` messages of `characters` address characters together may take
    // the channel at worst, in steps of the address matcher, or null for a type that matches no
    // address: what one datagram may cost, which `check` weighs against a frame.
    double (*worstSteps)(const A3d_Channel& channel, std::size_t characters, std::size_t messages) = nullptr;
};

// Every host type, in the order the help text lists them.
const std::vector<HostType>& HostTypes();
// The host type called `name`, or null.
const HostType* FindHostType(std::string_view name);

// "Value (value, step, wrap, until), Text (text), ...": the help text's list of host types.
std::string HostTypesInBrief();

}  // namespace channelhost
