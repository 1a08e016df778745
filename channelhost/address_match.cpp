#include "channelhost/address_match.h"

#include <cstring>

namespace channelhost {

namespace {

// The matcher runs the pattern as a set of positions in it, each "about to match the character
// at that position", advanced together over the address one character at a time. Every move that
// consumes nothing ('*' giving up, entering or leaving a "{...}") goes forward in the pattern,
// so one pass in order settles them. Nothing backtracks: no pattern takes more than
// length x length steps. The set is a row of 64-bit words, of which a match touches only as
// many as its pattern needs.
constexpr std::size_t wordBits = 64;
constexpr std::size_t maxWords = (maxAddressPatternLength + 1 + wordBits - 1) / wordBits;

std::size_t WordsFor(std::size_t length) { return (length + 1 + wordBits - 1) / wordBits; }

bool Test(const std::uint64_t* set, std::size_t i) { return (set[i / wordBits] >> (i % wordBits)) & 1u; }
void Set(std::uint64_t* set, std::size_t i) { set[i / wordBits] |= std::uint64_t{1} << (i % wordBits); }

// What each position of a valid pattern leads to. `jump`: for '[' the position after its ']';
// for '{' the position of its '}'; for ',' and '}' inside a "{...}" the position after the '}'.
// `inBraces`: the characters between a '{' and its '}', the '}' included (it ends the last
// choice as a ',' ends the others). Both hold one entry per pattern character.
struct Layout {
    std::string_view pattern;
    const std::uint16_t* jump;
    const std::uint64_t* inBraces;
};

// What is wrong with a pattern, without building a text: the matcher runs inside a channel's
// evaluation, which allocates nothing.
enum class Fault { none, tooLong, unclosedSet, emptySet, insideSet, unclosedChoice, insideChoice };
struct Finding {
    Fault fault = Fault::none;
    std::size_t at = 0;  // the '[' or '{' concerned
    char character = 0;  // the character not allowed inside it
};

// Reads the pattern's brackets into the arrays of its Layout, which hold an entry for every
// character.
Finding ReadLayout(std::string_view pattern, std::uint16_t* jump, std::uint64_t* inBraces) {
    if (pattern.size() > maxAddressPatternLength) return {Fault::tooLong};
    std::memset(inBraces, 0, WordsFor(pattern.size()) * sizeof(std::uint64_t));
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
            jump[i] = static_cast<std::uint16_t>(close + 1);
            i = close;
        } else if (c == '{') {
            std::size_t close = pattern.find('}', i + 1);
            if (close == std::string_view::npos) return {Fault::unclosedChoice, i};
            for (std::size_t j = i + 1; j < close; ++j) {
                const char inner = pattern[j];
                if (inner == '/' || inner == '{' || inner == '[' || inner == '*' || inner == '?')
                    return {Fault::insideChoice, i, inner};
                Set(inBraces, j);
                if (inner == ',') jump[j] = static_cast<std::uint16_t>(close + 1);
            }
            jump[i] = static_cast<std::uint16_t>(close);
            Set(inBraces, close);
            jump[close] = static_cast<std::uint16_t>(close + 1);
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

// Calls `visit(i)` for each position in `set` below `end`, in rising order, also for positions
// that `visit` adds ahead of the one it is given.
template <typename Visit>
void ForEach(std::uint64_t* set, std::size_t words, std::size_t end, Visit visit) {
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t seen = 0;
        for (;;) {
            const std::uint64_t bits = set[w] & ~seen;
            if (bits == 0) break;
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
            seen |= std::uint64_t{1} << bit;
            const std::size_t i = w * wordBits + bit;
            if (i >= end) return;
            visit(i);
        }
    }
}

// Adds every position reachable from those in `set` without consuming a character.
void Settle(const Layout& layout, std::uint64_t* set, std::size_t words) {
    std::string_view p = layout.pattern;
    ForEach(set, words, p.size(), [&](std::size_t i) {
        const char c = p[i];
        if (Test(layout.inBraces, i)) {
            if (c == ',' || c == '}') Set(set, layout.jump[i]);
        } else if (c == '*') {
            Set(set, i + 1);
        } else if (c == '{') {
            // Each choice begins after the '{' or after a ','.
            Set(set, i + 1);
            for (std::size_t j = i + 1; j < layout.jump[i]; ++j)
                if (p[j] == ',') Set(set, j + 1);
        }
    });
}

// Runs the matcher from pattern position `start` over `address`; whether the pattern's end is
// reached exactly at the address's end.
bool Run(const Layout& layout, std::size_t start, std::string_view address) {
    const std::string_view pattern = layout.pattern;
    const std::size_t end = pattern.size();
    const std::size_t words = WordsFor(end);
    std::uint64_t now[maxWords] = {};
    std::uint64_t next[maxWords];
    Set(now, start);
    Settle(layout, now, words);
    for (char c : address) {
        std::memset(next, 0, words * sizeof(std::uint64_t));
        bool any = false;
        ForEach(now, words, end, [&](std::size_t i) {
            const char p = pattern[i];
            std::size_t to = SIZE_MAX;
            if (Test(layout.inBraces, i)) {
                if (p != ',' && p != '}' && p == c) to = i + 1;
            } else if (c == '/') {
                if (p == '/') to = i + 1;  // no wildcard crosses a part's end
            } else if (p == '*') {
                to = i;
            } else if (p == '?') {
                to = i + 1;
            } else if (p == '[') {
                if (InSet(layout, i, c)) to = layout.jump[i];
            } else if (p != '{' && p == c) {
                to = i + 1;
            }
            if (to != SIZE_MAX) {
                Set(next, to);
                any = true;
            }
        });
        if (!any) return false;
        Settle(layout, next, words);
        std::memcpy(now, next, words * sizeof(std::uint64_t));
    }
    return Test(now, end);
}

constexpr const char* wildcards = "*?[{";

}  // namespace

std::string AddressPatternProblem(std::string_view pattern) {
    std::uint16_t jump[maxAddressPatternLength + 1];
    std::uint64_t inBraces[maxWords];
    const Finding f = ReadLayout(pattern, jump, inBraces);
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
    std::uint16_t jump[maxAddressPatternLength + 1];
    std::uint64_t inBraces[maxWords];
    if (ReadLayout(pattern, jump, inBraces).fault != Fault::none) return false;
    return Run({pattern, jump, inBraces}, 0, address);
}

AddressPattern::AddressPattern(std::string_view pattern) : text_(pattern) {
    if (pattern.size() > maxAddressPatternLength) return;
    jump_.assign(pattern.size() + 1, 0);
    inBraces_.assign(WordsFor(pattern.size()), 0);
    valid_ = ReadLayout(text_, jump_.data(), inBraces_.data()).fault == Fault::none;
    const std::size_t first = text_.find_first_of(wildcards);
    plain_ = valid_ && first == std::string::npos;
    prefix_ = first == std::string::npos ? text_.size() : first;
    if (plain_ || !valid_) {
        jump_.clear();
        inBraces_.clear();
    }
}

bool AddressPattern::MatchesWildcards(std::string_view address) const {
    // The matcher takes up from the position after the plain start.
    if (address.size() < prefix_) return false;
    return Run({text_, jump_.data(), inBraces_.data()}, prefix_, address.substr(prefix_));
}

double AddressPattern::WorstSteps(std::size_t characters, std::size_t messages) const {
    const auto each = static_cast<double>(messages);
    if (!valid_) return 0.0;
    if (plain_) return each * (static_cast<double>(text_.size()) / 8.0 + 1.0);
    // The plain start is compared; the matcher runs the rest of the pattern over the rest of
    // each address.
    const double rest = characters > prefix_ ? static_cast<double>(characters - prefix_) : 0.0;
    return each * (static_cast<double>(prefix_) / 8.0 + 1.0) + static_cast<double>(text_.size() - prefix_ + 1) * rest;
}

}  // namespace channelhost
