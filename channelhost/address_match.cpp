#include "channelhost/address_match.h"

#include <bitset>
#include <cstdint>

namespace channelhost {

namespace {

// The matcher runs the pattern as a set of positions in it, each "about to match the character
// at that position", advanced together over the address one character at a time. Every move that
// consumes nothing ('*' giving up, entering or leaving a "{...}") goes forward in the pattern,
// so one pass in order settles them. Nothing backtracks: no pattern takes more than
// length x length steps.
using Positions = std::bitset<maxAddressPatternLength + 1>;

// What each position of a valid pattern leads to, worked out once per match.
struct Layout {
    std::string_view pattern;
    // '[': the position after its ']'; '{': the position of its '}'; ',' and '}' inside a
    // "{...}": the position after the '}'.
    std::uint16_t jump[maxAddressPatternLength + 1];
    Positions inBraces;  // the characters between a '{' and its '}', both excluded
};

// What is wrong with a pattern, without building a text: the matcher runs inside a channel's
// evaluation, which allocates nothing.
enum class Fault { none, tooLong, unclosedSet, emptySet, insideSet, unclosedChoice, insideChoice };
struct Finding {
    Fault fault = Fault::none;
    std::size_t at = 0;  // the '[' or '{' concerned
    char character = 0;  // the character not allowed inside it
};

// Reads the pattern's brackets into `layout`.
Finding ReadLayout(std::string_view pattern, Layout& layout) {
    if (pattern.size() > maxAddressPatternLength) return {Fault::tooLong};
    layout.pattern = pattern;
    layout.inBraces.reset();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '[') {
            std::size_t first = i + 1;
            if (first < pattern.size() && pattern[first] == '!') ++first;
            std::size_t close = pattern.find(']', first);
            if (close == std::string_view::npos) return {Fault::unclosedSet, i};
            if (close == first) return {Fault::emptySet, i};
            for (std::size_t j = first; j < close; ++j)
                if (pattern[j] == '/' || pattern[j] == '[' || pattern[j] == '{') return {Fault::insideSet, i, pattern[j]};
            layout.jump[i] = static_cast<std::uint16_t>(close + 1);
            i = close;
        } else if (c == '{') {
            std::size_t close = pattern.find('}', i + 1);
            if (close == std::string_view::npos) return {Fault::unclosedChoice, i};
            for (std::size_t j = i + 1; j < close; ++j) {
                const char inner = pattern[j];
                if (inner == '/' || inner == '{' || inner == '[' || inner == '*' || inner == '?')
                    return {Fault::insideChoice, i, inner};
                layout.inBraces.set(j);
                if (inner == ',') layout.jump[j] = static_cast<std::uint16_t>(close + 1);
            }
            layout.jump[i] = static_cast<std::uint16_t>(close);
            layout.inBraces.set(close);  // the '}' ends the last choice as a ',' ends the others
            layout.jump[close] = static_cast<std::uint16_t>(close + 1);
            i = close;
        }
    }
    return {};
}

// Whether `c` is in the set of the '[' at `open`.
bool InSet(const Layout& layout, std::size_t open, char c) {
    std::string_view p = layout.pattern;
    std::size_t j = open + 1;
    const bool negated = p[j] == '!';
    if (negated) ++j;
    const std::size_t close = layout.jump[open] - 1u;
    bool found = false;
    while (j < close) {
        if (j + 2 < close && p[j + 1] == '-') {
            const auto low = static_cast<unsigned char>(p[j]);
            const auto high = static_cast<unsigned char>(p[j + 2]);
            const auto u = static_cast<unsigned char>(c);
            found = found || (low <= u && u <= high);
            j += 3;
        } else {
            found = found || p[j] == c;
            ++j;
        }
    }
    return found != negated;
}

// Adds every position reachable from those in `set` without consuming a character.
void Settle(const Layout& layout, Positions& set) {
    std::string_view p = layout.pattern;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!set.test(i)) continue;
        const char c = p[i];
        if (layout.inBraces.test(i)) {
            if (c == ',' || c == '}') set.set(layout.jump[i]);
        } else if (c == '*') {
            set.set(i + 1);
        } else if (c == '{') {
            // Each choice begins after the '{' or after a ','.
            set.set(i + 1);
            for (std::size_t j = i + 1; j < layout.jump[i]; ++j)
                if (p[j] == ',') set.set(j + 1);
        }
    }
}

}  // namespace

std::string AddressPatternProblem(std::string_view pattern) {
    Layout layout;
    const Finding f = ReadLayout(pattern, layout);
    const std::string where = " at character " + std::to_string(f.at + 1);
    switch (f.fault) {
        case Fault::none: return {};
        case Fault::tooLong: return "longer than " + std::to_string(maxAddressPatternLength) + " characters";
        case Fault::unclosedSet: return "the '['" + where + " is not closed by a ']'";
        case Fault::emptySet: return "the '['" + where + " lists no character";
        case Fault::insideSet: return std::string("a '") + f.character + "' inside the '['" + where;
        case Fault::unclosedChoice: return "the '{'" + where + " is not closed by a '}'";
        case Fault::insideChoice:
            return std::string("a '") + f.character + "' inside the '{'" + where + "; its choices are plain texts";
    }
    return {};
}

bool MatchesAddressPattern(std::string_view pattern, std::string_view address) {
    Layout layout;
    if (ReadLayout(pattern, layout).fault != Fault::none) return false;
    const std::size_t end = pattern.size();
    Positions now;
    now.set(0);
    Settle(layout, now);
    for (char c : address) {
        Positions next;
        for (std::size_t i = 0; i < end; ++i) {
            if (!now.test(i)) continue;
            const char p = pattern[i];
            if (layout.inBraces.test(i)) {
                if (p != ',' && p != '}' && p == c) next.set(i + 1);
            } else if (c == '/') {
                if (p == '/') next.set(i + 1);  // no wildcard crosses a part's end
            } else if (p == '*') {
                next.set(i);
            } else if (p == '?') {
                next.set(i + 1);
            } else if (p == '[') {
                if (InSet(layout, i, c)) next.set(layout.jump[i]);
            } else if (p != '{' && p == c) {
                next.set(i + 1);
            }
        }
        if (next.none()) return false;
        Settle(layout, next);
        now = next;
    }
    return now.test(end);
}

}  // namespace channelhost
