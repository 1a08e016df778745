#pragma once
#include <cstddef>
#include <string>
#include <string_view>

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
bool MatchesAddressPattern(std::string_view pattern, std::string_view address);

}  // namespace channelhost
