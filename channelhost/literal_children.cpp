#include "channelhost/literal_children.h"

#include <set>
#include <string>
#include <vector>

#include "channelhost/graph_schema.h"
#include "channelhost/host_types/registry.h"
#include "channelhost/plugin_slots.h"

namespace channelhost {

std::string LiteralName(std::string_view parent, std::int32_t slot, std::int32_t index);

namespace {

bool SameWord(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string ModeList(const ModeSlot& mode) {
    std::string out;
    for (std::size_t n = 0; n < mode.count; ++n) out += (n ? ", " : "") + std::to_string(n) + " " + mode.names[n];
    return out;
}

class Expansion {
public:
    Expansion(Json& channels, ProblemList& problems) : channels_(channels), problems_(problems) {
        for (const Json& c : channels)
            if (c.is_object())
                if (auto name = c.find("name"); name != c.end() && name->is_string()) names_.insert(name->get<std::string>());
    }

    void Run() {
        for (Json& channel : channels_) {
            if (!channel.is_object()) continue;
            auto name = channel.find("name");
            auto type = channel.find("type");
            auto children = channel.find("children");
            if (name == channel.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
            if (type == channel.end() || !type->is_string() || FindHostType(type->get_ref<const std::string&>())) continue;
            if (children == channel.end() || !children->is_object()) continue;
            parent_ = name->get<std::string>();
            type_ = type->get<std::string>();
            std::set<std::string> refused;
            for (auto& item : children->items()) {
                const std::int32_t slot = SlotNumber(item.key());
                if (slot < 0) continue;  // the loader says so
                const std::string where = "channel " + Quoted(parent_) + ", children " + Quoted(item.key());
                Json& value = item.value();
                if (!value.is_array()) {
                    if (!Expand(value, slot, LiteralName(parent_, slot, -1), where)) refused.insert(item.key());
                    continue;
                }
                Json kept = Json::array();
                for (std::size_t n = 0; n < value.size(); ++n) {
                    const std::string at = where + " [" + std::to_string(n) + "]";
                    if (Expand(value[n], slot, LiteralName(parent_, slot, static_cast<std::int32_t>(n)), at))
                        kept.push_back(value[n]);
                }
                value = std::move(kept);
            }
            // A literal refused is reported once, here; the loader does not meet it again. The
            // members are kept in one pass: erasing each by its key would look it up among all of
            // them and move all after it, time in the square of their number.
            if (!refused.empty()) {
                Json::object_t& members = children->get_ref<Json::object_t&>();
                Json::object_t kept;
                for (auto& member : members)
                    if (!refused.count(member.first)) kept.Container::emplace_back(member.first, std::move(member.second));
                members.swap(kept);
            }
        }
        for (Json& c : made_) channels_.push_back(std::move(c));
    }

private:
    // Turns `value`, a literal at `slot`, into the name of a channel made for it; leaves a name
    // as it is. False when it is refused (the problem is reported).
    bool Expand(Json& value, std::int32_t slot, std::string name, const std::string& where) {
        const bool tagged = type_ == namedArgumentType && slot == namedArgumentSlot;
        Json made = Json::object();
        made["name"] = nullptr;  // first in the object, as a file writes it
        char tag = 'f';
        if (value.is_number()) {
            made["type"] = "Value";
            made["value"] = value;
        } else if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            const ModeSlot* mode = FindModeSlot(type_, slot);
            if (names_.count(text) || !mode) return true;  // a channel's name, or no channel's: the loader's
            std::size_t number = 0;
            while (number < mode->count && !SameWord(text, mode->names[number])) ++number;
            if (number == mode->count) {
                problems_.Add(where, "no channel named " + Quoted(text) + ", and no mode of " + type_ + "'s slot " +
                                         std::to_string(slot) + " (its modes: " + ModeList(*mode) + ")");
                return false;
            }
            made["type"] = "Value";
            made["value"] = number;
        } else if (value.is_object()) {
            if (value.size() == 1 && value.contains("text")) {
                made["type"] = "Text";
                made["text"] = value["text"];
            } else if (value.size() == 1 && (value.contains("i") || value.contains("f")) && tagged) {
                tag = value.contains("i") ? 'i' : 'f';
                made["type"] = "Value";
                made["value"] = value.begin().value();
            } else {
                problems_.Add(where, std::string("a channel's name or a value of its own: a number, {\"text\": ...}") +
                                         (FindModeSlot(type_, slot) ? ", a mode's name" : "") +
                                         (tagged ? ", {\"i\": N} or {\"f\": N}" : "") + "; not this object");
                return false;
            }
        } else {
            return true;  // not a literal: the loader says what it is
        }
        // Packetsmith sends a Value as an int32 exactly when its name begins with 'i' or 'I'.
        if (tagged && made["type"] == "Value" && ((tag == 'i') != (name[0] == 'i' || name[0] == 'I')))
            name = std::string(1, tag) + "." + name;
        if (names_.count(name)) {
            problems_.Add(where, "the channel this value makes would be called " + Quoted(name) +
                                     ", which another channel of the file is called already");
            return false;
        }
        names_.insert(name);
        made["name"] = name;
        value = name;
        made_.push_back(std::move(made));
        return true;
    }

    Json& channels_;
    ProblemList& problems_;
    std::set<std::string> names_;
    std::vector<Json> made_;
    std::string parent_;
    std::string type_;
};

}  // namespace

std::string LiteralName(std::string_view parent, std::int32_t slot, std::int32_t index) {
    std::string name = std::string(parent) + "." + std::to_string(slot);
    if (index >= 0) name += "." + std::to_string(index);
    return name;
}

bool IsLiteralName(std::string_view name, std::string_view parent, std::int32_t slot, std::int32_t index) {
    const std::string plain = LiteralName(parent, slot, index);
    return name == plain || (name.size() == plain.size() + 2 && name[1] == '.' && name.substr(2) == plain);
}

void ExpandLiteralChildren(Json& root, ProblemList& problems) {
    auto channels = root.find("channels");
    if (channels == root.end() || !channels->is_array()) return;
    Expansion(*channels, problems).Run();
}

}  // namespace channelhost
