/*
 * Answers 1 or 0 for whether a Text's address fits a pattern fixed when the channel is made. Make
 * checks the pattern once, with AddressPatternProblem, so that GetFloat can hand it to
 * MatchesAddressPattern without checking again. The Text is read with GetText and not evaluated,
 * so something else must have filled it before.
 */
#include "channelhost/host_types/match.h"

#include "channelhost/address_match.h"
#include "host/channel_ops.h"
#include "host/type_records.h"

namespace channelhost {

namespace {
constexpr GUID matchTypeGuid{0xA7D2905C, 0x61E4, 0x4B38, {0x8F, 0x0D, 0x3C, 0x95, 0xB1, 0x4E, 0x27, 0xA6}};
}  // namespace

const ChannelType& MatchChannelType() {
    static const ChannelType t = host::MakeHostType("Match", matchTypeGuid, valueTypeGuid);
    return t;
}

Match::Match(std::string pattern) : pattern_(std::move(pattern)) {
    SetChannelInterfaceType(MatchChannelType());
    SetChannelName("Match");
    host::DefineHostSlot(*this, 0, false, "Text", textTypeGuid, "address matched");
}

A3d_Channel* Match::Make(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    // Stays empty when a problem is added below; the Match is made with it all the same.
    std::string pattern;
    const Json* text = fields.Find("pattern");
    if (!text) {
        fields.Problems().Add(fields.Where("pattern"),
                              "missing; a Match needs the OSC address pattern to match, such as \"/1/fader*\"");
    } else if (!text->is_string()) {
        fields.Problems().Add(fields.Where("pattern"), "must be an OSC address pattern text, not " + Describe(*text));
    } else if (std::string problem = AddressPatternProblem(text->get_ref<const std::string&>()); !problem.empty()) {
        fields.Problems().Add(fields.Where("pattern"), "not an address pattern: " + problem);
    } else {
        pattern = text->get<std::string>();
    }
    return new Match(pattern);
}

float Match::GetFloat() noexcept {
    if (!CheckRenderCount()) return currentValue;
    const A3d_TextChannel* address = A3d_As<A3d_TextChannel>(GetChildFromLinkPosition(0, 0));
    // No linked Text and a Text holding null both end as a null pointer here, which the next step
    // turns into 0 without calling the matcher.
    const char* text = address ? address->GetText() : nullptr;
    currentValue = text && MatchesAddressPattern(pattern_, text) ? 1.0f : 0.0f;
    return currentValue;
}

}  // namespace channelhost
