// OSC address pattern matching on any pattern and address (the input split at its first zero
// byte). Besides not crashing or hanging: a pattern that is refused matches nothing; a pattern
// without wildcards matches exactly the address equal to it; "*" in place of a part, and "?" in
// place of one character, never turn a match into no match; a pattern read once answers as the
// pattern read anew does.
#include <string>
#include <string_view>

#include "channelhost/address_match.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using channelhost::AddressPatternProblem;
    using channelhost::MatchesAddressPattern;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string_view pattern = input.substr(0, zero);
    const std::string_view address = zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1);
    const bool valid = AddressPatternProblem(pattern).empty();
    const bool matches = MatchesAddressPattern(pattern, address);
    const channelhost::AddressPattern once(pattern);
    FUZZ_CHECK(once.Matches(address) == matches);
    FUZZ_CHECK(once.Valid() == valid);
    if (!valid) FUZZ_CHECK(!matches);
    if (valid && pattern.find_first_of("*?[]{},") == std::string_view::npos) FUZZ_CHECK(matches == (pattern == address));
    if (matches && address.find_first_of("*?[]{},!-") == std::string_view::npos &&
        address.size() <= channelhost::maxAddressPatternLength) {
        // The address as a pattern (one not too long to be one) matches itself; with each part
        // a '*' it still matches.
        FUZZ_CHECK(MatchesAddressPattern(address, address));
        std::string widened;
        bool inPart = false;
        for (char c : address) {
            if (c == '/') {
                widened += '/';
                inPart = false;
            } else if (!inPart) {
                widened += '*';
                inPart = true;
            }
        }
        FUZZ_CHECK(MatchesAddressPattern(widened, address));
        std::string questions(address);
        for (char& c : questions)
            if (c != '/') c = '?';
        FUZZ_CHECK(MatchesAddressPattern(questions, address));
    }
    return 0;
}
