#include "channelhost/problems.h"

#include "channelhost/json_text.h"

namespace channelhost {

std::string Quoted(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

std::string FieldLabel(std::string_view field) { return "field " + Quoted(field); }

}  // namespace channelhost
