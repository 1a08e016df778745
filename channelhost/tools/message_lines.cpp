/*
 * Turns lines printed by the monitor, as text or as JSON, back into the OSC datagrams they
 * describe. ReadMonitorLine picks the form by the first character that is no blank and fills a
 * MonitorLine through TextLine or JsonLine; both end in the same words, type tags and values that
 * the command line uses. MessageLineReader::Next gathers consecutive lines of one datagram, and
 * Build writes them as a plain message or as a tree of nested bundles. Parsing helpers take a
 * position by reference and move it past what they read. A problem in a line or in a rebuilt
 * datagram is thrown as Unreadable and caught in ReadMonitorLine or Next, so that reading goes on
 * with the lines after it.
 */
#include "channelhost/tools/message_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "channelhost/tools/osc_describe.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

namespace {

// What a line that cannot be read says; caught per line.
struct Unreadable {
    std::string what;
};
// Being noreturn, it lets functions such as JsonString end on a Fail without a return value after
// it.
[[noreturn]] void Fail(const std::string& what) { throw Unreadable{what}; }

// Appends one code point in one to four bytes: the first byte carries the length and the top bits,
// each later one six bits under 0x80. For example 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reads exactly `n` hex digits from `at` without moving it, so the caller steps over them itself.
// The length is checked first, which keeps the loop inside the string.
std::uint32_t HexDigits(const std::string& s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) Fail("a \\u escape is cut short");
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        const char c = s[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) Fail("a \\u escape has a character that is no hex digit");
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

// A JSON string starting at `at` (its opening quote), decoded as the monitor writes one: \u0000
// to \u00FF are the bytes they name (a byte that was no UTF-8 comes back as that byte), higher
// ones UTF-8. `at` ends after the closing quote.
std::string JsonString(const std::string& s, std::size_t& at) {
    if (at >= s.size() || s[at] != '"') Fail("a string does not begin with a quote");
    std::string out;
    // On each pass `at` stands on the last character used, and the loop's own step moves on. The
    // branches below therefore leave `at` on the end of an escape, not after it.
    for (++at; at < s.size(); ++at) {
        const char c = s[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the very last character leaves the loop and fails as an unclosed string.
        if (++at >= s.size()) break;
        switch (s[at]) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                std::uint32_t code = HexDigits(s, at + 1, 4);
                at += 4;
                if (code < 0x100) {
                    out.push_back(static_cast<char>(code));
                    break;
                }
                // `at` is on the last digit of the first escape, so a second one fills at + 1 to
                // at + 6. It is only looked at when the first is a high surrogate.
                if (code >= 0xD800 && code < 0xDC00 && at + 6 < s.size() && s[at + 1] == '\\' && s[at + 2] == 'u') {
                    const std::uint32_t low = HexDigits(s, at + 3, 4);
                    if (low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        at += 6;
                    }
                }
                AppendUtf8(out, code);
                break;
            }
            default: out.push_back(s[at]); break;  // \" \\ \/
        }
    }
    Fail("a string has no closing quote");
}

// ---- JSON lines ----

struct Json {
    // The kind says which of the fields below carry the value; the others stay empty. A value that
    // is not an object thus has no members, and Member can be asked of any kind.
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool truth = false;
    std::string text;  // a number as written, or a string decoded
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    // Gives the first member of that name, so a repeated name is ignored, or null when there is
    // none. The pointer is into this object and lives no longer than it does.
    const Json* Member(const char* name) const {
        for (const auto& m : members)
            if (m.first == name) return &m.second;
        return nullptr;
    }
};

void SkipBlanks(const std::string& s, std::size_t& at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
}

// Reads one value by recursive descent and leaves `at` just after it; blanks or text behind the
// value are left to the caller. `depth` counts the enclosing lists and objects and bounds the
// recursion, so that a line of endless '[' fails instead of using up the stack.
Json ParseJson(const std::string& s, std::size_t& at, int depth) {
    // The monitor nests arrays as deep as a message's type tags: 64 bundles, a few hundred '['.
    if (depth > 1000) Fail("nested too deep");
    SkipBlanks(s, at);
    if (at >= s.size()) Fail("it ends where a value is due");
    Json v;
    const char c = s[at];
    if (c == '"') {
        v.kind = Json::string;
        v.text = JsonString(s, at);
    } else if (c == '{' || c == '[') {
        const bool object = c == '{';
        v.kind = object ? Json::object : Json::array;
        ++at;
        SkipBlanks(s, at);
        // The empty list or object is settled before the loop, because the loop demands an element
        // each time round. That also makes a trailing comma, as in [1,], an error.
        if (at < s.size() && s[at] == (object ? '}' : ']')) {
            ++at;
            return v;
        }
        for (;;) {
            if (object) {
                SkipBlanks(s, at);
                std::string name = JsonString(s, at);
                SkipBlanks(s, at);
                if (at >= s.size() || s[at] != ':') Fail("a member has no ':'");
                ++at;
                v.members.emplace_back(std::move(name), ParseJson(s, at, depth + 1));
            } else {
                v.items.push_back(ParseJson(s, at, depth + 1));
            }
            SkipBlanks(s, at);
            if (at < s.size() && s[at] == ',') {
                ++at;
                continue;
            }
            if (at < s.size() && s[at] == (object ? '}' : ']')) {
                ++at;
                return v;
            }
            Fail("a list or object is not closed");
        }
    } else if (s.compare(at, 4, "true") == 0 || s.compare(at, 5, "false") == 0) {
        v.kind = Json::boolean;
        // The first letter is enough to tell the two apart, since the comparison above has already
        // matched one whole word.
        v.truth = s[at] == 't';
        at += v.truth ? 4 : 5;
    } else if (s.compare(at, 4, "null") == 0) {
        at += 4;
    } else {
        // The number stays the text it was written as. Converting it to a double here would lose
        // digits of a 64-bit integer or time tag.
        const std::size_t begin = at;
        while (at < s.size() && std::strchr("+-0123456789.eE", s[at])) ++at;
        if (at == begin) Fail("it holds something that is no JSON value");
        v.kind = Json::number;
        v.text = s.substr(begin, at - begin);
    }
    return v;
}

// Takes the result of Member directly: a null pointer and a wrong kind fail alike, with `what`
// naming the value in the message. The reference returned points into the parsed tree, which must
// outlive its use.
const std::string& JsonText(const Json* v, Json::Kind kind, const char* what) {
    if (!v || v->kind != kind) Fail(std::string("its ") + what + " is missing or of another kind");
    return v->text;
}

// A whole number written as a number or as a string of its digits.
std::string WholeText(const Json& v) {
    if (v.kind != Json::number && v.kind != Json::string) Fail("a whole number is neither a number nor digits");
    return v.text;
}

// Makes a list of four numbers into eight hex digits, two for each byte in order: [1,2,3,255]
// gives "010203ff". This is the same form FourBytesText gives for text lines.
std::string FourHex(const Json* list, const char* what) {
    if (!list || list->kind != Json::array || list->items.size() != 4) Fail(std::string("a ") + what + " value is not four numbers");
    std::string hex;
    for (const Json& b : list->items) {
        const long n = std::strtol(b.text.c_str(), nullptr, 10);
        if (b.kind != Json::number || n < 0 || n > 255) Fail(std::string("a ") + what + " byte is not 0 to 255");
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(n));
        hex += two;
    }
    return hex;
}

// The arguments of a JSON line, nested lists for arrays, as the command line's words.
void JsonArguments(const std::vector<Json>& args, const std::string& types, std::size_t& tag, std::vector<std::string>& out) {
    // `tag` is shared with the recursive calls, so one walk over the flat type tags follows the
    // nested lists. With types "i[ff]s" and args [1,[2.5,3],"x"], the inner call starts at tag 2
    // and returns at 4, the ']', and the outer loop goes on with 's' at 5. The values come out
    // flat: 1, 2.5, 3, x.
    for (const Json& a : args) {
        if (tag >= types.size()) Fail("it has more arguments than type tags");
        const char t = types[tag++];
        switch (t) {
            case 'i':
            case 'h': out.push_back(WholeText(a)); break;
            case 'f':
            // A value of any other kind becomes an empty word rather than failing here, but the
            // word is still added so that later values keep their places.
            case 'd': out.push_back(a.kind == Json::number || a.kind == Json::string ? a.text : ""); break;
            case 's': out.push_back(JsonText(&a, Json::string, "string")); break;
            case 'S': out.push_back(JsonText(a.Member("symbol"), Json::string, "symbol")); break;
            case 'c': out.push_back(JsonText(a.Member("char"), Json::string, "char")); break;
            case 'b': out.push_back(JsonText(a.Member("blob"), Json::string, "blob")); break;
            case 't': {
                const Json* n = a.Member("timetag");
                if (!n) Fail("a time tag is missing");
                out.push_back(WholeText(*n));
                break;
            }
            case 'r': out.push_back(FourHex(a.Member("rgba"), "rgba")); break;
            case 'm': out.push_back(FourHex(a.Member("midi"), "midi")); break;
            case 'T':
            case 'F':
            case 'N':
            // These tags use up their place in the list but add no value, as the tag alone says
            // everything.
            case 'I': break;
            case '[':
                if (a.kind != Json::array) Fail("an array is not a list");
                JsonArguments(a.items, types, tag, out);
                // An inner list with too few items stops before the ']' and fails here. One with
                // too many meets the ']' as a tag for a value and fails in the default case.
                if (tag >= types.size() || types[tag] != ']') Fail("an array's list does not end where its ']' is");
                ++tag;
                break;
            default: Fail(std::string("it has a type tag '") + t + "' the monitor does not write");
        }
    }
}

// ---- times ----

// Seconds and nanoseconds as nanoseconds; false for a time no 64 bits hold (a line may say any
// year).
bool CheckedNanoseconds(std::int64_t seconds, std::int64_t nano, std::int64_t& out) {
    // The builtins report overflow instead of letting signed arithmetic run into undefined
    // behaviour. Signed 64 bits of nanoseconds reach only into the year 2262, so a year such as
    // 9999 gives false.
    std::int64_t scaled = 0;
    return !__builtin_mul_overflow(seconds, std::int64_t{1000000000}, &scaled) && !__builtin_add_overflow(scaled, nano, &out);
}

// "2027-01-03T10:54:09.123456Z" or with an offset ("+01:00"): nanoseconds since 1970.
bool IsoTime(const std::string& w, std::int64_t& ns) {
    std::tm parts{};
    int year, month, day, hour, minute, second;
    char fraction[16] = "";
    int used = 0;
    // Seven fields must be read, the fraction included; %n does not count towards them but records
    // where the zone begins. A tenth fraction digit would be left in the zone and refused there.
    if (std::sscanf(w.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%9[0-9]%n", &year, &month, &day, &hour, &minute, &second, fraction,
                    &used) != 7)
        return false;
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // The fields are taken as UTC by timegm, whatever the machine's own time zone; the offset is
    // applied afterwards.
    std::int64_t seconds = timegm(&parts);
    const std::string zone = w.substr(static_cast<std::size_t>(used));
    if (zone != "Z") {
        int h = 0, m = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || std::sscanf(zone.c_str() + 1, "%2d:%2d", &h, &m) != 2)
            return false;
        // The offset is what local time is ahead of UTC, so it is taken away: 10:54 at +01:00 is
        // 09:54 UTC, and 10:54 at -01:00 is 11:54.
        seconds -= (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
    }
    std::int64_t nano = 0;
    std::size_t digits = 0;
    for (const char* f = fraction; *f && digits < 9; ++f, ++digits) nano = nano * 10 + (*f - '0');
    // Missing digits count as zeros on the right: "25" is read as 25 and scaled seven times to
    // 250000000 nanoseconds.
    for (; digits < 9; ++digits) nano *= 10;
    return CheckedNanoseconds(seconds, nano, ns);
}

// Seconds with a fraction ("1798973649.123456", "12.000123"), or an OSC time tag in hex
// ("e56c2d91.1f9a6b50"): nanoseconds.
bool NumericTime(const std::string& w, std::int64_t& ns) {
    const std::size_t dot = w.find('.');
    if (dot == std::string::npos) return false;
    // The hex form is known by its shape alone, eight digits, a dot and eight digits, and is tried
    // first because its digits may all be decimal ones too.
    if (w.size() == 17 && dot == 8 && w.find_first_not_of("0123456789abcdef") == 8 &&
        w.find_first_not_of("0123456789abcdef", 9) == std::string::npos) {
        const std::uint64_t tag = std::strtoull(w.substr(0, 8).c_str(), nullptr, 16) << 32 | std::strtoull(w.c_str() + 9, nullptr, 16);
        // The upper half counts seconds since 1900 and is moved to 1970; the lower half is a
        // fraction in units of 1/2^32 second. A fraction of 80000000 gives 2^31 * 10^9 >> 32 =
        // 500000000 nanoseconds. The product stays below 2^64, so nothing is lost before the
        // shift.
        ns = (static_cast<std::int64_t>(tag >> 32) - static_cast<std::int64_t>(oscwire::secondsFrom1900To1970)) * 1000000000 +
             static_cast<std::int64_t>(((tag & 0xFFFFFFFFu) * 1000000000u) >> 32);
        return true;
    }
    // Only digits may stand on both sides of a single dot, with at least one before it; signs and
    // exponents are refused.
    if (dot == 0 || w.find_first_not_of("0123456789") != dot || w.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return false;
    std::int64_t nano = 0;
    std::size_t digits = 0;
    for (std::size_t i = dot + 1; i < w.size() && digits < 9; ++i, ++digits) nano = nano * 10 + (w[i] - '0');
    for (; digits < 9; ++digits) nano *= 10;
    // strtoll reports a value out of range only through errno, which it does not clear on success,
    // so it has to be reset first.
    errno = 0;
    const long long seconds = std::strtoll(w.substr(0, dot).c_str(), nullptr, 10);
    return errno != ERANGE && CheckedNanoseconds(seconds, nano, ns);
}

// The two forms cannot be confused: IsoTime needs the dashes and the 'T', which NumericTime
// refuses.
bool ArrivalTime(const std::string& w, std::int64_t& ns) { return IsoTime(w, ns) || NumericTime(w, ns); }

// A sender as the monitor writes one: "127.0.0.1:50123", "[::1]:50123", "?".
bool IsSender(const std::string& w) {
    if (w == "?") return true;
    const std::size_t colon = w.rfind(':');
    if (colon == std::string::npos || colon + 1 == w.size() || w.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return false;
    // IPv6 addresses hold colons themselves, so only the last one parts off the port, and the
    // bracket must close right before it.
    if (w[0] == '[') return w[colon - 1] == ']';
    // Nothing but digits and dots may come before the colon. This keeps a time with an offset from
    // passing as a sender: "2027-01-03T10:54:09.123456+01:00" also ends in a colon and digits, but
    // its first other character is the '-' at 4.
    return w.find_first_not_of("0123456789.") == colon;
}

// A bundle's time tag as the monitor's text gives it: "immediately" or a UTC time with
// microseconds, which comes back to the microsecond.
std::uint64_t TextTimeTag(const std::string& w) {
    if (w == "immediately") return oscwire::immediateTimeTag;
    std::int64_t ns = 0;
    if (!IsoTime(w, ns)) Fail("a time tag \"" + w + "\" is neither \"immediately\" nor a UTC time");
    return oscwire::TimeTagFromUnixNanoseconds(ns);
}

// ---- text lines ----

// The words of a text line: blanks part them, but not inside a quoted string or a quoted char.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        if (line[at] == '"') {
            std::size_t end = at;
            // Only the end position matters here; the word keeps its quotes and escapes, and
            // TextLine decodes it later.
            JsonString(line, end);
            at = end;
        } else if (line[at] == '\'' && at + 2 < line.size()) {
            // One character, JSON-escaped: 'x', '\n', '\u0001'.
            std::size_t length = line[at + 1] != '\\' ? 1 : line[at + 2] == 'u' ? 6 : 2;
            at += 1 + length;
            if (at >= line.size() || line[at] != '\'') Fail("a character is not closed by '");
            ++at;
        } else {
            while (at < line.size() && line[at] != ' ') ++at;
        }
        words.push_back(line.substr(begin, at - begin));
    }
    return words;
}

// An address or type tags, written plain or, with blanks or other bytes, as a JSON string.
std::string PlainOrQuoted(const std::string& w) {
    // A quoted word tells itself apart by its first character, so plain words pass through
    // unchanged.
    if (w.empty() || w[0] != '"') return w;
    std::size_t at = 0;
    return JsonString(w, at);
}

// "rgba(1,2,3,4)" as eight hex digits.
std::string FourBytesText(const std::string& w, const char* name) {
    unsigned b[4];
    char close = 0;
    // The trailing %c has to catch the closing bracket, which proves that the fourth number ended
    // there.
    const std::string format = std::string(name) + "(%u,%u,%u,%u%c";
    if (std::sscanf(w.c_str(), format.c_str(), &b[0], &b[1], &b[2], &b[3], &close) != 5 || close != ')' || b[0] > 255 ||
        b[1] > 255 || b[2] > 255 || b[3] > 255)
        Fail(std::string("a ") + name + " value \"" + w + "\" is not four bytes");
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
    return hex;
}

// Walks the words from left to right: time if there is one, sender, bundles, address, type tags,
// then one word for each tag. `at` is the next word not yet used, and it is compared with the size
// before each read.
void TextLine(const std::vector<std::string>& w, MonitorLine& out) {
    std::size_t at = 0;
    // The time is optional, so the first word decides: if it is no sender, it has to be a time.
    if (at < w.size() && !IsSender(w[at])) {
        out.time = w[at];
        out.timed = ArrivalTime(w[at], out.nanoseconds);
        if (!out.timed) Fail("it begins with \"" + w[at] + "\", neither a time nor a sender");
        ++at;
    }
    if (at >= w.size() || !IsSender(w[at])) Fail("it has no sender where one is due");
    out.from = w[at++];
    if (at < w.size() && w[at] == "error:") Fail("it is an error line, of bytes that were no whole OSC");
    while (at < w.size() && w[at] == "#bundle") {
        if (++at >= w.size()) Fail("a #bundle has no time tag");
        const std::string& tag = w[at++];
        out.bundles.push_back(TextTimeTag(tag));
        // Checked after each tag is added, so a line with too many bundles fails early, before
        // Build and WriteBundle would nest that deep.
        if (out.bundles.size() > static_cast<std::size_t>(maxBundleDepth)) Fail("more bundles are around it than 64");
        // "(+0.250 s)": how far the tag lay from the moment it arrived.
        if (tag != "immediately" && at + 1 < w.size() && w[at][0] == '(' && w[at + 1] == "s)") at += 2;
    }
    // A bundle without elements has no address to read. The line still counts, with hasMessage
    // false, so that Build puts the empty bundle back in its place.
    if (at + 1 < w.size() && w[at] == "(no" && w[at + 1] == "elements)" && !out.bundles.empty()) return;
    if (at >= w.size()) Fail("it has no address");
    out.hasMessage = true;
    MessageWords& m = out.message;
    m.address = PlainOrQuoted(w[at++]);
    // The tags may be absent for a message without arguments, so the word is taken only if it
    // consists of known tag characters. Otherwise types stay empty and any word but "warning:"
    // fails at the end.
    if (at < w.size() && w[at] != "warning:" && !w[at].empty() && w[at][0] != '"' && w[at].find_first_not_of("ifsbhtdScrmTFNI[]") == std::string::npos)
        m.types = PlainOrQuoted(w[at++]);
    for (char t : m.types) {
        if (at >= w.size() || w[at] == "warning:") Fail("it has fewer arguments than type tags");
        const std::string& a = w[at++];
        // For tags whose word is fixed: the word is checked against the tag but adds no value, as
        // in JsonArguments.
        const auto expect = [&](const char* word) {
            if (a != word) Fail("a " + std::string(1, t) + " argument is \"" + a + "\", not " + word);
        };
        switch (t) {
            case 'i':
            case 'h':
            case 'f':
            case 'd': m.values.push_back(a); break;
            case 's':
            case 'S': {
                std::size_t p = 0;
                m.values.push_back(JsonString(a, p));
                break;
            }
            case 'c': {
                if (a.size() < 3 || a.front() != '\'' || a.back() != '\'') Fail("a character is not in quotes");
                // The character is put in double quotes so that JsonString undoes its escapes:
                // '\n' becomes the string "\n" and then one newline.
                const std::string inner = "\"" + a.substr(1, a.size() - 2) + "\"";
                std::size_t p = 0;
                m.values.push_back(JsonString(inner, p));
                break;
            }
            case 'b':
                if (a.size() < 2 || a.front() != '<' || a.back() != '>') Fail("a blob is not in < >");
                m.values.push_back(a.substr(1, a.size() - 2));
                break;
            case 't': {
                char hex[24];
                // The tag is handed on in hex with all 64 bits; "0x", 16 digits and the closing
                // zero take 19 of the 24 places.
                std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(TextTimeTag(a)));
                m.values.push_back(a == "immediately" ? "immediately" : hex);
                // The distance from arrival, such as "(+0.250 s)", was split at its blank into two
                // words. It says nothing the tag does not, so both are passed over.
                if (a != "immediately" && at + 1 < w.size() && w[at][0] == '(' && w[at + 1] == "s)") at += 2;
                break;
            }
            case 'r': m.values.push_back(FourBytesText(a, "rgba")); break;
            case 'm': m.values.push_back(FourBytesText(a, "midi")); break;
            case 'T': expect("true"); break;
            case 'F': expect("false"); break;
            case 'N': expect("nil"); break;
            case 'I': expect("inf"); break;
            case '[': expect("["); break;
            case ']': expect("]"); break;
        }
    }
    // A warning and whatever follows it are the monitor's remarks, not part of the message.
    if (at < w.size() && w[at] != "warning:") Fail("it has more words than its type tags take");
}

void JsonLine(const std::string& line, MonitorLine& out) {
    std::size_t at = 0;
    const Json v = ParseJson(line, at, 0);
    if (v.kind != Json::object) Fail("it is no JSON object");
    if (v.Member("error")) Fail("it is an error line, of bytes that were no whole OSC");
    if (const Json* t = v.Member("time")) {
        out.time = t->text;
        // A time that is neither a number nor a string has empty text, which ArrivalTime refuses,
        // so no check of the kind is needed.
        out.timed = ArrivalTime(t->text, out.nanoseconds);
        if (!out.timed) Fail("its time \"" + t->text + "\" is no time the monitor writes");
    }
    out.from = JsonText(v.Member("from"), Json::string, "sender");
    if (const Json* b = v.Member("bundle")) {
        if (b->kind != Json::array) Fail("its bundle is not a list");
        for (const Json& tag : b->items) {
            const std::string digits = WholeText(tag);
            // strtoull would accept signs and blanks and stop at the first odd character, so the
            // digits are checked before it is called.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
                Fail("a bundle's time tag is not a whole number");
            out.bundles.push_back(std::strtoull(digits.c_str(), nullptr, 10));
            if (out.bundles.size() > static_cast<std::size_t>(maxBundleDepth)) Fail("more bundles are around it than 64");
        }
    }
    // "elements" in place of a message marks an empty bundle; without any bundle around it the
    // line is read as a message and must have an address.
    if (v.Member("elements") && !out.bundles.empty()) return;
    out.hasMessage = true;
    MessageWords& m = out.message;
    m.address = JsonText(v.Member("address"), Json::string, "address");
    m.types = JsonText(v.Member("types"), Json::string, "types");
    const Json* args = v.Member("args");
    if (!args || args->kind != Json::array) Fail("its args are not a list");
    std::size_t tag = 0;
    // The walk starts at tag 0 and must end at the last one, which the check after it confirms.
    JsonArguments(args->items, m.types, tag, m.values);
    // T, F, N and I take an argument in the list but no value; only a mismatch in count is wrong.
    if (tag != m.types.size()) Fail("it has fewer arguments than type tags");
}

// A bundle rebuilt from its lines: messages and inner bundles in order.
struct BundleNode {
    std::uint64_t tag = 0;
    std::vector<std::unique_ptr<BundleNode>> bundles;  // in the order the children come
    // The n-th -1 here belongs to the n-th entry of `bundles`, so the two lists must grow
    // together.
    std::vector<int> order;                            // per child: -1 a bundle, else a message index
};

// Writes the children in order, inner bundles by recursion, between the begin and end of this one.
// `inner` moves on only at a -1, which keeps it in step with `bundles`; the other entries are
// indexes into `lines`.
void WriteBundle(OscWriter& p, const BundleNode& node, const std::vector<MonitorLine>& lines) {
    p.BeginBundle(node.tag);
    std::size_t inner = 0;
    for (int child : node.order) {
        if (child < 0)
            WriteBundle(p, *node.bundles[inner++], lines);
        else
            AppendMessageWords(p, lines[static_cast<std::size_t>(child)].message);
    }
    p.EndBundle();
}

std::vector<std::uint8_t> Build(const std::vector<MonitorLine>& lines) {
    OscWriter p(maxUdpPayload);
    try {
        // Needs at least one line. A message outside any bundle is a datagram of its own, since
        // SameDatagram does not join such lines.
        if (lines[0].bundles.empty()) {
            AppendMessageWords(p, lines[0].message);
        } else {
            BundleNode root;
            root.tag = lines[0].bundles[0];
            for (std::size_t i = 0; i < lines.size(); ++i) {
                BundleNode* at = &root;
                for (std::size_t depth = 1; depth < lines[i].bundles.size(); ++depth) {
                    // The same inner bundle goes on while it is the last child and has this tag.
                    const bool open = !at->order.empty() && at->order.back() == -1 && at->bundles.back()->tag == lines[i].bundles[depth];
                    if (!open) {
                        at->bundles.push_back(std::make_unique<BundleNode>());
                        at->bundles.back()->tag = lines[i].bundles[depth];
                        at->order.push_back(-1);
                    }
                    at = at->bundles.back().get();
                }
                // An empty bundle adds no message; the nodes made on the way down are what is left
                // of it.
                if (lines[i].hasMessage) at->order.push_back(static_cast<int>(i));
            }
            WriteBundle(p, root, lines);
        }
    } catch (const OscWriter::TooLarge&) {
        // Both errors of the writer are turned into Unreadable, so that Next leaves out this
        // datagram and goes on rather than ending the whole run.
        Fail("its datagram would be larger than the " + std::to_string(maxUdpPayload) + " bytes of a UDP datagram");
    } catch (const ToolError& e) {
        Fail(e.what());
    }
    return p.Bytes();
}

// Times are compared as written, not as nanoseconds. Both lines need a bundle: two plain messages
// of the same moment and sender came in separate datagrams.
bool SameDatagram(const MonitorLine& a, const MonitorLine& b) {
    return a.time == b.time && a.from == b.from && !a.bundles.empty() && !b.bundles.empty() && a.bundles[0] == b.bundles[0];
}

}  // namespace

bool ReadMonitorLine(const std::string& line, MonitorLine& out, std::string& problem) {
    // Clears what an earlier line left, since callers use the same object again, even after moving
    // from it. When false is returned, `out` may be filled in part and is not to be used.
    out = MonitorLine{};
    try {
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) Fail("it is blank");
        if (line[first] == '{')
            JsonLine(line, out);
        else
            TextLine(Words(line.substr(first, line.find_last_not_of(" \t\r") + 1 - first)), out);
        return true;
    } catch (const Unreadable& u) {
        problem = u.what;
        return false;
    }
}

bool MessageLineReader::ReadLine(MonitorLine& line) {
    std::string text;
    std::string problem;
    while (std::getline(in_, text)) {
        ++lineNumber_;
        if (ReadMonitorLine(text, line, problem)) return true;
        // Only the first problem is kept, with its line number counted from 1; later ones just
        // raise the count.
        if (leftOut_++ == 0) firstProblem_ = "line " + std::to_string(lineNumber_) + ": " + problem;
    }
    return false;
}

// Gives the next datagram, or false at the end of input. Where one ends shows only when a line of
// another is read, so the reader is always one good line ahead and keeps that line in `next_` for
// the next call.
bool MessageLineReader::Next(LineDatagram& out) {
    std::vector<MonitorLine> lines;
    for (;;) {
        lines.clear();
        if (pending_) {
            lines.push_back(std::move(next_));
            pending_ = false;
        } else {
            MonitorLine first;
            if (!ReadLine(first)) return false;
            lines.push_back(std::move(first));
        }
        // A pending line was the last one read, so lineNumber_ is still its number; this holds
        // only if taken before the loop below reads on.
        const std::size_t firstLine = lineNumber_;
        MonitorLine more;
        while (ReadLine(more)) {
            if (!SameDatagram(lines.front(), more)) {
                // The line is kept before Build runs, so it is not lost if the datagram before it
                // fails.
                next_ = std::move(more);
                pending_ = true;
                break;
            }
            lines.push_back(std::move(more));
        }
        try {
            out.bytes = Build(lines);
            out.timed = lines.front().timed;
            out.nanoseconds = lines.front().nanoseconds;
            return true;
        } catch (const Unreadable& u) {
            // The whole datagram is dropped, so each of its lines counts as left out, and the
            // outer loop goes on to the next one. `out` has not been changed at this point,
            // because Build throws before the assignment.
            leftOut_ += lines.size();
            if (firstProblem_.empty()) firstProblem_ = "line " + std::to_string(firstLine) + ": " + u.what;
        }
    }
}

}  // namespace channelhost::tools
