#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "channelhost/problems.h"

// Reading the fields of a graph file's JSON objects: each reader checks what it reads and turns
// anything else into one problem line naming where it was.
namespace channelhost {

// Keeps the file's order, so that problems come in the order a reader of the file meets them.
using Json = nlohmann::ordered_json;

// A key given twice in one object: where the object is, as the keys and list positions that
// lead to it from the top ("channels", 3, "children"), and the key.
struct DuplicateKey {
    std::vector<std::variant<std::string, std::size_t>> path;
    std::string key;
};

// Lists and objects nested deeper than this are refused before parsing: a graph needs five
// levels, and copying a parsed value recurses once per level.
inline constexpr int maxJsonNesting = 64;

// Parses `text` as one JSON document and lists every key that an object gives more than once
// in `duplicates` (the parser itself would keep the last one silently). Nothing, with one
// problem, for text nested deeper than maxJsonNesting, that the parser refuses, or that goes
// on after a zero byte (which the parser takes for the end).
std::optional<Json> ParseJsonText(std::string_view text, std::vector<DuplicateKey>& duplicates, ProblemList& problems);

// How a JSON value is called in a problem line: "null", "true", "a text", "a list", ...
std::string Describe(const Json& value);

bool HasControlCharacters(const std::string& text);

// `value` as a float: a number within a float's range.
bool ToFloat(const Json& value, const std::string& where, ProblemList& problems, float& out);

// `value` as a whole number from `low` to `high`.
bool ReadInteger(const Json& value, const std::string& where, std::int64_t low, std::int64_t high,
                 ProblemList& problems, std::int64_t& out);

// "2F676F00", with blanks allowed between bytes.
bool ReadHex(const Json& value, const std::string& where, ProblemList& problems, std::vector<std::uint8_t>& out);

// The optional fields of one object, named in problem lines as "LABEL, field "FIELD"". A field
// that is absent leaves the output as it was and is no problem.
class FieldReader {
public:
    FieldReader(const Json& object, std::string label, ProblemList& problems)
        : object_(object), label_(std::move(label)), problems_(problems) {}

    // "LABEL, field "FIELD"".
    std::string Where(const char* field) const { return label_ + ", " + FieldLabel(field); }
    bool Has(const char* field) const { return object_.contains(field); }
    const Json* Find(const char* field) const;

    std::optional<bool> Flag(const char* field);
    bool Float(const char* field, float& out);
    bool Floats(const char* field, float* out, std::size_t count);

    ProblemList& Problems() { return problems_; }

private:
    const Json& object_;
    std::string label_;
    ProblemList& problems_;
};

}  // namespace channelhost
