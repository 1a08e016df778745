#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields a graph file may give, each with what it holds: the one table that the loader
// checks fields against and that the help text and the types command print, so that what is
// accepted and what is described cannot drift apart. A host type's own fields are in its
// registry entry (host_types/registry.h).
namespace channelhost {

struct FieldSchema {
    const char* name;
    // What the field holds, in one sentence.
    const char* help;
    // Shown after the name in the short list of the help text ("children: condition, then,
    // else"), or null.
    const char* note = nullptr;
    // For a field that names channels: the slot the loader links them at (one name for an
    // ordinary slot, a list for a repeating one), or -1. Such links are read or written by the
    // channel, never evaluated.
    int slot = -1;
};

// The fields every channel may have, the ones a plug-in channel adds, and a graph file's own.
const std::vector<FieldSchema>& CommonFields();
const std::vector<FieldSchema>& PluginFields();
const std::vector<FieldSchema>& GraphFields();

// A plug-in's slot number as a file writes it, a key of "children": decimal digits only, within
// the int32 range; -1 for anything else.
std::int32_t SlotNumber(std::string_view key);

// Whether `fields` has one called `name`.
bool HasField(const std::vector<FieldSchema>& fields, std::string_view name);
// "a, b, c".
std::string JoinFieldNames(const std::vector<FieldSchema>& fields);

}  // namespace channelhost
