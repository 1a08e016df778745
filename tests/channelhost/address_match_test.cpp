// OSC address pattern matching: a table of patterns and addresses, each row with what OSC 1.0's
// rules give and what liblo's lo_pattern_match, an independent implementation, gives. Where
// liblo departs from the rules the row says so, and the rules hold for us.
#include <gtest/gtest.h>

#include <lo/lo_lowlevel.h>

#include <string>

#include "channelhost/address_match.h"

namespace {

using channelhost::AddressPattern;
using channelhost::AddressPatternProblem;
using channelhost::MatchesAddressPattern;

struct Case {
    const char* pattern;
    const char* address;
    bool matches;       // by OSC 1.0's rules: what we answer
    bool liblo;         // what lo_pattern_match answers
    const char* liblo_differs;  // why liblo answers otherwise, or null when it agrees
};

const Case cases[] = {
    // Plain parts.
    {"/a/b", "/a/b", true, true, nullptr},
    {"/a/b", "/a/c", false, false, nullptr},
    {"/a/b", "/a/b/c", false, false, nullptr},
    {"/a/b/c", "/a/b", false, false, nullptr},
    {"/a", "/A", false, false, nullptr},
    {"/1/fader1", "/1/fader1", true, true, nullptr},
    {"/1/fader1", "/1/fader10", false, false, nullptr},
    // '?': exactly one character, never the '/'.
    {"/a?c", "/abc", true, true, nullptr},
    {"/a?c", "/ac", false, false, nullptr},
    {"/a?c", "/abbc", false, false, nullptr},
    {"/a?b", "/a/b", false, true, "liblo's '?' also matches the '/'"},
    // '*': any run within a part.
    {"/1/fader*", "/1/fader1", true, true, nullptr},
    {"/1/fader*", "/1/fader", true, true, nullptr},
    {"/1/*", "/1/fader1", true, true, nullptr},
    {"/*/fader1", "/2/fader1", true, true, nullptr},
    {"/*", "/", true, true, nullptr},
    {"/a*b*c", "/aXXbYYc", true, true, nullptr},
    {"/a*b*c", "/aXXbYY", false, false, nullptr},
    {"/a*c", "/abcbc", true, true, nullptr},
    {"/a/*", "/a/b/c", false, true, "liblo's '*' also matches across '/'"},
    {"/*", "/a/b", false, true, "liblo's '*' also matches across '/'"},
    {"/a*", "/ab/c", false, true, "liblo's '*' also matches across '/'"},
    {"/*/c", "/a/b/c", false, true, "liblo's '*' also matches across '/'"},
    {"/*/*", "/a/b", true, true, nullptr},
    {"/*/*", "/a", false, false, nullptr},
    // "[...]": one character of a set.
    {"/[abc]", "/b", true, true, nullptr},
    {"/[abc]", "/d", false, false, nullptr},
    {"/[a-c]x", "/bx", true, true, nullptr},
    {"/[a-c]x", "/dx", false, false, nullptr},
    {"/fader[0-9]", "/fader7", true, true, nullptr},
    {"/fader[0-9]", "/fader10", false, false, nullptr},
    {"/[!a-c]", "/d", true, true, nullptr},
    {"/[!a-c]", "/b", false, false, nullptr},
    {"/[a-]", "/-", true, true, nullptr},
    {"/[-a]", "/-", true, true, nullptr},
    {"/[a!]", "/!", true, true, nullptr},
    {"/[a-cx-z]", "/y", true, true, nullptr},
    {"/a[!b]c", "/a/c", false, true, "liblo's \"[!...]\" also matches the '/'"},
    // "{...}": one of the texts listed.
    {"/{foo,bar}", "/foo", true, true, nullptr},
    {"/{foo,bar}", "/bar", true, true, nullptr},
    {"/{foo,bar}", "/baz", false, false, nullptr},
    {"/{foo,bar}", "/foobar", false, false, nullptr},
    {"/x{1,2,3}y", "/x2y", true, true, nullptr},
    {"/{a,ab}c", "/abc", true, true, nullptr},
    {"/{a,ab}", "/ab", true, true, nullptr},
    {"/{1,2}/fader{1,2}", "/2/fader1", true, true, nullptr},
    // Wildcards together.
    {"/*/[a-f]*{1,2}", "/1/fader1", true, true, nullptr},
    {"/?/fader?", "/1/fader1", true, true, nullptr},
    // "//" is an empty part, not "any number of parts".
    {"//b", "/a/b", false, true, "liblo reads \"//\" as any number of parts, as OSC 1.1 does"},
    {"//b", "//b", true, true, nullptr},
};

TEST(AddressMatch, FollowsOscRulesAndSaysWhereLibloDiffers) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("pattern ") + c.pattern + ", address " + c.address);
        EXPECT_EQ(AddressPatternProblem(c.pattern), "");
        EXPECT_EQ(MatchesAddressPattern(c.pattern, c.address), c.matches);
        EXPECT_EQ(AddressPattern(c.pattern).Matches(c.address), c.matches) << "read once, matched after";
        const bool libloSays = lo_pattern_match(c.address, c.pattern) != 0;
        EXPECT_EQ(libloSays, c.liblo);
        // A row says why liblo differs exactly when it does.
        EXPECT_EQ(c.liblo_differs != nullptr, c.liblo != c.matches);
    }
}

TEST(AddressMatch, AnAddressHoldingWildcardsIsTakenLiterally) {
    EXPECT_TRUE(MatchesAddressPattern("/a*", "/a*"));
    EXPECT_FALSE(MatchesAddressPattern("/ab", "/a?"));
    EXPECT_TRUE(MatchesAddressPattern("/a?", "/a?"));
}

TEST(AddressMatch, BrokenPatternsAreNamedAndMatchNothing) {
    struct Broken {
        const char* pattern;
        const char* problem;
    };
    const Broken broken[] = {
        {"/a[bc", "the '[' at character 3 is not closed by a ']'"},
        {"/a[]", "the '[' at character 3 lists no character"},
        {"/a[!]", "the '[' at character 3 lists no character"},
        {"/a[b/c]", "a '/' inside the '[' at character 3"},
        {"/{a,b", "the '{' at character 2 is not closed by a '}'"},
        {"/{a,b*}", "a '*' inside the '{' at character 2; its choices are plain texts"},
        {"/{a/b,c}", "a '/' inside the '{' at character 2; its choices are plain texts"},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.pattern);
        EXPECT_EQ(AddressPatternProblem(b.pattern), b.problem);
        EXPECT_FALSE(MatchesAddressPattern(b.pattern, "/a"));
        EXPECT_FALSE(MatchesAddressPattern(b.pattern, b.pattern));
        EXPECT_FALSE(AddressPattern(b.pattern).Valid());
        EXPECT_FALSE(AddressPattern(b.pattern).Matches(b.pattern));
    }
    const std::string longest = "/" + std::string(channelhost::maxAddressPatternLength - 1, '*');
    EXPECT_EQ(AddressPatternProblem(longest), "");
    EXPECT_TRUE(MatchesAddressPattern(longest, "/a"));
    EXPECT_EQ(AddressPatternProblem(longest + "*"), "longer than 1023 characters");
    EXPECT_FALSE(MatchesAddressPattern(longest + "*", "/a"));
    EXPECT_TRUE(AddressPattern(longest).Matches("/a"));
    EXPECT_FALSE(AddressPattern(longest + "*").Matches("/a"));
}

// A pattern read once is plain when it has no wildcard, and then equal texts match; one with a
// wildcard past its first 64 characters is matched across the matcher's words.
TEST(AddressMatch, APatternReadOnceIsPlainOrMatchedPastItsPlainStart) {
    EXPECT_TRUE(AddressPattern("/1/fader1").Plain());
    EXPECT_TRUE(AddressPattern("/a]b}c,d!-").Plain()) << "only * ? [ { begin a wildcard";
    EXPECT_FALSE(AddressPattern("/1/fader[1-4]").Plain());
    EXPECT_FALSE(AddressPattern("/a[").Plain()) << "a broken pattern is not plain: it matches nothing";
    EXPECT_TRUE(AddressPattern("/1/fader1").Matches("/1/fader1"));
    EXPECT_FALSE(AddressPattern("/1/fader1").Matches("/1/fader"));
    EXPECT_FALSE(AddressPattern("/1/fader1").Matches("/1/fader12"));
    EXPECT_FALSE(AddressPattern("/1/fader[1-4]").Matches("/1/fade"));
    EXPECT_FALSE(AddressPattern("/1/fader[1-4]").Matches("/2/fader1"));
    const std::string stem = "/" + std::string(70, 'x');
    const AddressPattern far(stem + "/{a,bc}*[0-9]");
    EXPECT_TRUE(far.Matches(stem + "/bcde7"));
    EXPECT_FALSE(far.Matches(stem + "/bcde"));
    const AddressPattern spread("/" + std::string(100, '?') + "*z");
    EXPECT_TRUE(spread.Matches("/" + std::string(150, 'q') + "z"));
    EXPECT_FALSE(spread.Matches("/" + std::string(99, 'q') + "z"));
}

// Many stars over a long address that almost matches: a backtracking matcher takes exponential
// time here; this one answers at once.
TEST(AddressMatch, ManyStarsDoNotBacktrack) {
    std::string pattern = "/";
    for (int i = 0; i < 40; ++i) pattern += "*a";
    pattern += "b";
    const std::string address = "/" + std::string(1500, 'a');
    EXPECT_FALSE(MatchesAddressPattern(pattern, address));
    EXPECT_TRUE(MatchesAddressPattern(pattern, address + "b"));
    EXPECT_FALSE(AddressPattern(pattern).Matches(address));
    EXPECT_TRUE(AddressPattern(pattern).Matches(address + "b"));
}

}  // namespace
