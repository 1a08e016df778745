/*
 * Parses a graph file's text into a JSON document and turns its fields into checked C++ values,
 * with a line in the ProblemList for what is refused. ParseJsonText measures the nesting before it
 * lets the parser run, then notes repeated keys through a parser callback; these are handed back
 * in a list of their own and do not make it fail. FieldReader finds fields by name in one object
 * and leaves their conversion to free functions such as ToFloat, which write their output only
 * once a value has passed.
 */
#include "channelhost/json_fields.h"

#include <cmath>
#include <limits>
#include <set>

namespace channelhost {

namespace {

// The line on which `text` first nests lists and objects deeper than maxJsonNesting, or 0. Text
// that is no JSON at all passes; the parser reports it.
int LineOfDeepNesting(std::string_view text) {
    // Counts the brackets open at each point: with a limit of 64, the 65th one open at once ends
    // the scan with its line. Lines count from 1, so 0 is free to mean that nothing was too deep.
    int depth = 0;
    int line = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\') {
                // Skips the character after a backslash, so that an escaped quote does not end the
                // string and brackets after it are still taken as text.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonNesting) return line;
        } else if (c == ']' || c == '}') {
            // Stray closing brackets can take the depth below 0; such text is refused later on.
            --depth;
        }
    }
    return 0;
}

// Parses `text` as the parser does (throwing its exceptions), noting every key given twice.
Json ParseNotingDuplicates(std::string_view text, std::vector<DuplicateKey>& duplicates) {
    struct Level {
        bool object;
        std::set<std::string> keys;
        std::string key;    // the object's key being read
        std::size_t index;  // the list's element being read, counted from 1
    };
    // One Level for each list or object now open, the outermost first; the callback pushes and
    // pops them as the parser enters and leaves.
    std::vector<Level> levels;
    auto path = [&levels]() {
        std::vector<std::variant<std::string, std::size_t>> out;
        // The innermost level is left out, because it is the object with the repeated key, which
        // is reported beside the path. In {"channels": [{}, {"a": 1, "a": 2}]} the path is
        // "channels", 1: the list's index stands at 2 by then and positions count from 0.
        for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
            if (levels[i].object)
                out.emplace_back(levels[i].key);
            else
                out.emplace_back(levels[i].index - 1);
        }
        return out;
    };
    auto element = [&levels]() {
        if (!levels.empty() && !levels.back().object) ++levels.back().index;
    };
    Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // A list or object is itself an element of the list around it, so it must be
                // counted before its own level is pushed; afterwards back() would be the new
                // level.
                element();
                levels.push_back({event == Json::parse_event_t::object_start, {}, {}, 0});
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end: levels.pop_back(); break;
            case Json::parse_event_t::key:
                // The key is stored even when it is a repeat, so that paths to anything inside its
                // value are right.
                levels.back().key = parsed.get<std::string>();
                if (!levels.back().keys.insert(levels.back().key).second)
                    duplicates.push_back({path(), levels.back().key});
                break;
            case Json::parse_event_t::value: element(); break;
        }
        // True keeps the value in the result; false would make the parser discard it.
        return true;
    };
    return Json::parse(text.begin(), text.end(), note);
}

}  // namespace

std::optional<Json> ParseJsonText(std::string_view text, std::vector<DuplicateKey>& duplicates, ProblemList& problems) {
    if (int line = LineOfDeepNesting(text)) {
        problems.Add("lists and objects nest more than " + std::to_string(maxJsonNesting) + " levels deep (line " +
                     std::to_string(line) + ")");
        return std::nullopt;
    }
    Json root;
    try {
        // When the parser throws, `duplicates` still holds the keys noted up to that point.
        root = ParseNotingDuplicates(text, duplicates);
    } catch (const Json::exception& e) {
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest reads well.
        if (std::size_t tag = what.find("] "); tag != std::string::npos && what.front() == '[') what.erase(0, tag + 2);
        // The parser's other refusal is a number too large for a double.
        problems.Add((dynamic_cast<const Json::out_of_range*>(&e) ? "JSON number out of range: " : "JSON syntax error: ") +
                     what);
        return std::nullopt;
    }
    // The parser takes a zero byte for the end of the text: what follows it was never read.
    if (std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
        problems.Add("holds a zero byte at offset " + std::to_string(zero) +
                     "; a graph file is JSON text and nothing follows it");
        return std::nullopt;
    }
    return root;
}

std::string Describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case Json::value_t::string: return "a text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        default: return "something else";
    }
}

bool HasControlCharacters(const std::string& text) {
    // Read as unsigned so that the bytes of UTF-8 characters, 0x80 and up, are not negative and so
    // taken for values below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool ToFloat(const Json& value, const std::string& where, ProblemList& problems, float& out) {
    if (!value.is_number()) {
        problems.Add(where, "must be a number, not " + Describe(value));
        return false;
    }
    double d = value.get<double>();
    // Checked while still a double, because converting a value beyond float's range is undefined.
    // 1e39 is a fine double but is refused here.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        problems.Add(where, "is out of the range of a float");
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool ReadInteger(const Json& value, const std::string& where, std::int64_t low, std::int64_t high,
                 ProblemList& problems, std::int64_t& out) {
    // True for signed and unsigned integers alike, but not for a number written with a fraction or
    // exponent: 3.0 is refused.
    bool whole = value.is_number_integer();
    std::int64_t n = 0;
    if (whole && value.is_number_unsigned()) {
        std::uint64_t u = value.get<std::uint64_t>();
        // Compared before the conversion to signed: with a range of -1 to 10, 18446744073709551615
        // would otherwise turn into -1 and pass.
        whole = u <= static_cast<std::uint64_t>(high);
        n = static_cast<std::int64_t>(u);
    } else if (whole) {
        n = value.get<std::int64_t>();
    }
    if (!whole || n < low || n > high) {
        problems.Add(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                                (value.is_number() ? "" : ", not " + Describe(value)));
        return false;
    }
    out = n;
    return true;
}

// Bytes are added after what `out` already holds, and those read before a bad digit stay in it
// when the answer is false.
bool ReadHex(const Json& value, const std::string& where, ProblemList& problems, std::vector<std::uint8_t>& out) {
    if (!value.is_string()) {
        problems.Add(where, "must be a text of hex digits, not " + Describe(value));
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    // The first digit of a byte waiting for its second, or -1 between bytes. For "2F", 2 waits
    // until F makes 2 * 16 + 15 = 47. A blank is skipped only between bytes, so "2 F" fails the
    // digit test.
    int pending = -1;
    for (char c : text) {
        if (c == ' ' && pending < 0) continue;
        int digit = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) {
            problems.Add(where, "must hold hex digits two per byte, blanks between bytes allowed");
            return false;
        }
        if (pending < 0) {
            pending = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) {
        problems.Add(where, "has an odd number of hex digits");
        return false;
    }
    return true;
}

const Json* FieldReader::Find(const char* field) const {
    auto it = object_.find(field);
    // The pointer leads into the object being read, so it is good only while that object lives
    // unchanged.
    return it == object_.end() ? nullptr : &*it;
}

std::optional<bool> FieldReader::Flag(const char* field) {
    const Json* value = Find(field);
    // An absent field and one of the wrong type give the same empty answer; only the second adds a
    // problem.
    if (!value) return std::nullopt;
    if (!value->is_boolean()) {
        problems_.Add(Where(field), "must be true or false, not " + Describe(*value));
        return std::nullopt;
    }
    return value->get<bool>();
}

bool FieldReader::Float(const char* field, float& out) {
    const Json* value = Find(field);
    return !value || ToFloat(*value, Where(field), problems_, out);
}

// `out` must have room for `count` floats. An absent field or a list of the wrong length leaves it
// untouched.
bool FieldReader::Floats(const char* field, float* out, std::size_t count) {
    const Json* value = Find(field);
    if (!value) return true;
    if (!value->is_array() || value->size() != count) {
        problems_.Add(Where(field), "must be a list of " + std::to_string(count) + " numbers, not " +
                                        (value->is_array() ? "a list of " + std::to_string(value->size())
                                                           : Describe(*value)));
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i)
        ok = ToFloat((*value)[i], Where(field) + " [" + std::to_string(i) + "]", problems_, out[i]) && ok;
    return ok;
}

}  // namespace channelhost
