#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// OSC 1.0 address pattern matching, as a graph routes messages by address. An address and a
// pattern are matched part by part between their slashes: every part of the pattern must match
// the part of the address in the same place, and both must have the same number of parts.
// Within a part, '?' matches any one character, '*' any run of characters (none included),
// "[a-z]" one character of a set given by characters and ranges ("[!a-z]": one character not in
// it; a '-' first or last stands for itself), "{foo,bar}" any one of the strings listed; every
// other character matches itself. No wildcard ever matches a '/'. "//" is an empty part, not
// the "any number of parts" of later OSC versions.
namespace channelhost {

// The longest pattern matched: the matcher's state lives on the stack, one bit per pattern
// character, so that matching allocates nothing.
inline constexpr std::size_t maxAddressPatternLength = 1023;

// Why `pattern` cannot be matched ("an unclosed '['", ...), or an empty text when it can.
std::string AddressPatternProblem(std::string_view pattern);

// Whether `address` matches `pattern`. A pattern that AddressPatternProblem refuses matches
// nothing. Pure: no allocation, no state; time in proportion to the two lengths multiplied.
// Reads the pattern's brackets anew at every call: what matches one pattern against many
// addresses keeps an AddressPattern instead.
bool MatchesAddressPattern(std::string_view pattern, std::string_view address);

// A pattern read once, to be matched against many addresses: its brackets are worked out when
// it is made, a pattern without wildcards is compared as it stands, and one with them is first
// compared over the characters before its first wildcard. Matching allocates nothing.
class AddressPattern {
public:
    // A pattern that AddressPatternProblem refuses matches nothing.
    explicit AddressPattern(std::string_view pattern);

    const std::string& Text() const { return text_; }
    bool Valid() const { return valid_; }
    // No '*', '?', '[' or '{': it matches only the address that equals it.
    bool Plain() const { return plain_; }
    bool Matches(std::string_view address) const {
        if (plain_) return address == std::string_view(text_);
        // The characters before the first wildcard are plain ones outside any bracket: they
        // match only themselves, and most addresses a table holds differ there.
        return valid_ && address.substr(0, prefix_) == std::string_view(text_).substr(0, prefix_) &&
               MatchesWildcards(address);
    }

    // What matching `messages` addresses of `characters` characters together may take at worst,
    // in steps of the matcher (one pattern position over one address character); a comparison
    // counts a step per eight characters and one per address.
    double WorstSteps(std::size_t characters, std::size_t messages) const;

private:
    // The matcher over what follows the plain start, which `address` shares.
    bool MatchesWildcards(std::string_view address) const;

    std::string text_;
    bool valid_ = false;
    bool plain_ = false;
    // The characters before the first wildcard, which match only themselves.
    std::size_t prefix_ = 0;
    // The brackets: see address_match.cpp.
    std::vector<std::uint16_t> jump_;
    std::vector<std::uint64_t> inBraces_;
};

}  // namespace channelhost
