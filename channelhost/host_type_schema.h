#pragma once
#include <string>
#include <string_view>
#include <vector>

// The host types a graph file may use beside the plug-ins, with the fields each takes: the one
// table that the loader checks fields against and that the help text and the types command
// print, so that what is accepted and what is described cannot drift apart.
namespace channelhost {

enum class HostKind { Value, Text, Buffer, Vector, Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match };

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

struct HostTypeSchema {
    const char* name;
    HostKind kind;
    // What a channel of the type does, in one sentence.
    const char* summary;
    std::vector<FieldSchema> fields;
};

// Every host type, in the order the help text lists them.
const std::vector<HostTypeSchema>& HostTypeSchemas();
// The host type called `name`, or null.
const HostTypeSchema* FindHostType(std::string_view name);

// The fields every channel may have, the ones a plug-in channel adds, and a graph file's own.
const std::vector<FieldSchema>& CommonFields();
const std::vector<FieldSchema>& PluginFields();
const std::vector<FieldSchema>& GraphFields();

// Whether `fields` has one called `name`.
bool HasField(const std::vector<FieldSchema>& fields, std::string_view name);
// "a, b, c".
std::string JoinFieldNames(const std::vector<FieldSchema>& fields);
// "Value (value, step, wrap, until), Text (text), ...": the help text's list of host types.
std::string HostTypesInBrief();

}  // namespace channelhost
