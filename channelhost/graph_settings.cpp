/*
 * Splits each setting at its first '=', finds the channel by name in the graph's "channels" array
 * and overwrites one field of its JSON object. A setting that fails a step adds one problem and is
 * skipped, so those after it still apply.
 */
#include "channelhost/graph_settings.h"

#include <cmath>
#include <cstdlib>

namespace channelhost {

void ApplySettings(Json& root, const std::vector<std::string>& settings, ProblemList& problems) {
    for (const std::string& setting : settings) {
        std::string where = "--set " + Quoted(setting);
        // Only the first '=' splits: "title=a=b" gives the name "title" and the value "a=b".
        std::size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) {
            problems.Add(where, "must be NAME=VALUE, the name of a Value or Text channel and its value");
            continue;
        }
        std::string name = setting.substr(0, equals);
        std::string value = setting.substr(equals + 1);
        Json* channel = nullptr;
        if (auto list = root.find("channels"); list != root.end() && list->is_array())
            for (Json& c : *list)
                if (c.is_object() && c.contains("name") && c["name"] == name) channel = &c;
        if (!channel) {
            problems.Add(where, "no channel named " + Quoted(name));
            continue;
        }
        const Json& type = (*channel)["type"];
        if (type == "Value") {
            char* end = nullptr;
            double number = std::strtod(value.c_str(), &end);
            // strtod stops at the first character it cannot use, so "5x" leaves `end` at the 'x'.
            // An empty value leaves it at the terminator and needs its own test; "inf" and "nan"
            // parse, but are not finite.
            if (value.empty() || *end != '\0' || !std::isfinite(number)) {
                problems.Add(where, Quoted(name) + " is a Value; " + Quoted(value) + " is not a number");
                continue;
            }
            (*channel)["value"] = number;
        } else if (type == "Text") {
            (*channel)["text"] = value;
        } else {
            problems.Add(where, "sets a Value or a Text; " + Quoted(name) + " is " +
                                    (type.is_string() ? "a " + type.get<std::string>() : "of no type"));
        }
    }
}

}  // namespace channelhost
