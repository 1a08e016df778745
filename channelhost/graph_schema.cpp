/*
 * Holds the tables that name and describe a graph file's fields, with small helpers over them.
 * Each table is built on the first call and handed out by reference, so callers share one copy, in
 * the order JoinFieldNames prints. HasField and JoinFieldNames work on whichever table they are
 * given.
 */
#include "channelhost/graph_schema.h"

namespace channelhost {

const std::vector<FieldSchema>& CommonFields() {
    // Entries leave `note` null and `slot` -1, so none of these fields links channels through its
    // schema.
    static const std::vector<FieldSchema> fields = {
        {"name", "the channel's name, unique in the file"},
        {"type", "a host type or a plug-in type name"},
        {"oncePerFrame", "true: a second evaluation in the same frame does nothing"},
        {"comment", "any text, for the reader of the file"},
    };
    return fields;
}

const std::vector<FieldSchema>& PluginFields() {
    static const std::vector<FieldSchema> fields = {
        {"children", "an object from slot number to a channel name or a value of its own (a number, a mode's name, "
                     "{\"text\": ...}), or to a list of them for a repeating slot"},
        {"optional", "true, for a reader (Portcatch, Harkport): the run goes on when it cannot listen; without it a run "
                     "whose readers all stopped listening ends"},
    };
    return fields;
}

const std::vector<FieldSchema>& GraphFields() {
    static const std::vector<FieldSchema> fields = {
        {"channels", "the list of channels"},
        {"run", "the names of the channels evaluated each frame, in order"},
        {"frames", "how many frames a run has, 0 for endless (the command line overrides it)"},
        {"rate", "frames per second, 0 for as fast as possible (the command line overrides it)"},
        {"description", "any text, for the reader of the file"},
    };
    return fields;
}

std::int32_t SlotNumber(std::string_view key) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow an int32.
    if (key.empty() || key.size() > 9) return -1;
    std::int32_t slot = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return -1;
        // "12" goes 0, 1, 12; leading zeros pass, so "07" gives 7.
        slot = slot * 10 + (c - '0');
    }
    return slot;
}

bool HasField(const std::vector<FieldSchema>& fields, std::string_view name) {
    // Compares the characters, not the pointers, and case counts.
    for (const FieldSchema& f : fields)
        if (name == f.name) return true;
    return false;
}

std::string JoinFieldNames(const std::vector<FieldSchema>& fields) {
    std::string out;
    for (const FieldSchema& f : fields) {
        // An empty table gives "".
        if (!out.empty()) out += ", ";
        out += f.name;
    }
    return out;
}

}  // namespace channelhost
