// The frame's small helpers that every channel leans on: bounded copies, conversions and the
// shared hold of resources.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame/bounded_copy.h"
#include "frame/conversions.h"
#include "frame/shared_hold.h"

namespace {

TEST(BoundedCopy, CopiesWhatFitsAndRefusesTheRestLeavingTheFieldEmpty) {
    struct Case {
        const char* text;
        // Null counts as fitting: the copy returns true and leaves an empty field, just as for an
        // empty text. Only a text that is too long returns false.
        bool fits;
    };
    for (const Case& c : std::vector<Case>{{"", true},
                                           {"0.0.0.0", true},
                                           {"255.255.255.255", true},   // 15 characters: fits exactly
                                           {"255.255.255.2550", false},  // 16: refused
                                           {nullptr, true}}) {
        // Sixteen bytes hold 15 characters and the closing zero, which puts the limit between the
        // third and fourth case.
        char field[16];
        // With no zero in the field beforehand, an empty result must have been written by the
        // copy, also when it refuses.
        std::memset(field, 'x', sizeof field);
        bool copied = frame::BoundedCopy(field, c.text);
        EXPECT_EQ(c.fits, copied) << (c.text ? c.text : "(null)");
        EXPECT_STREQ(c.fits && c.text ? c.text : "", field);
    }
}

TEST(BoundedCopy, TextInAByteRangeEndsAtItsZeroOrTheRangeEnd) {
    // The zero at index 3 ends the text, so 'c' behind it must not turn up in any result.
    const char bytes[] = {'/', 'a', 'b', 0, 'c'};
    char field[8];
    EXPECT_TRUE(frame::BoundedCopyFrom(field, bytes, sizeof bytes));
    EXPECT_STREQ("/ab", field);
    // No zero within the range: the text is the range, read no further.
    EXPECT_TRUE(frame::BoundedCopyFrom(field, bytes, 2));
    EXPECT_STREQ("/a", field);
    const char unterminated[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // Eight characters and a zero need nine bytes and the field has eight, so the copy is refused.
    // The source has no zero, so the length given is all that stops the reading.
    EXPECT_FALSE(frame::BoundedCopyFrom(field, unterminated, sizeof unterminated));
    EXPECT_STREQ("", field);
    // An empty range is a valid empty text, not a refusal.
    EXPECT_TRUE(frame::BoundedCopyFrom(field, bytes, 0));
    EXPECT_STREQ("", field);
}

TEST(CuttingCopy, CutsToTheFieldAndTerminates) {
    char field[4];
    // Four bytes leave room for three characters and the zero. Unlike BoundedCopy, which refuses a
    // text that is too long and empties the field, this one keeps the beginning.
    frame::CuttingCopy(field, sizeof field, "Portcatch");
    EXPECT_STREQ("Por", field);
    frame::CuttingCopy(field, sizeof field, nullptr);
    EXPECT_STREQ("", field);
}

// Whatever doesn't fit an int32, NaN and infinity included, becomes INT32_MIN. The same value is
// the correct result for -2147483648.0, so a caller can't tell the two apart from the result.
TEST(Conversions, TruncateTowardZeroWithTheProcessorsOutOfRangeValue) {
    struct Case {
        double value;
        std::int32_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{80.7, 80},
                                           {-2.7, -2},
                                           {-0.5, 0},
                                           {2147483647.0, 2147483647},
                                           {2147483648.0, INT32_MIN},
                                           {-2147483648.0, INT32_MIN},
                                           {-2147483649.0, INT32_MIN},
                                           {1e30, INT32_MIN},
                                           {nan, INT32_MIN},
                                           {std::numeric_limits<double>::infinity(), INT32_MIN}}) {
        EXPECT_EQ(c.expected, frame::TruncateToInt32(c.value)) << c.value;
    }
    // 65616 is 0x10050, and its low 16 bits are 0x0050, which is 80.
    EXPECT_EQ(80, frame::LowUnsigned16(65536.0 + 80.0));
    // -1 has all bits set, so its low half reads as 65535 unsigned and, below, as -1 signed.
    EXPECT_EQ(65535, frame::LowUnsigned16(-1.0));
    // The value goes through the int32 conversion first: 1e12 is out of range and becomes
    // INT32_MIN, 0x80000000, whose low half is 0. Taking the low bits of 1e12 itself would give
    // 4096.
    EXPECT_EQ(0, frame::LowUnsigned16(1e12));
    EXPECT_EQ(0, frame::LowSigned16(65536.0));
    EXPECT_EQ(-1, frame::LowSigned16(-1.0));
    EXPECT_EQ(4, frame::LowSigned16(4.9));
}

// Stands in for a real resource: the handles are plain numbers, and letting go of one is only
// written down. The order and number of releases can then be compared exactly.
struct CountingTraits {
    using Handle = int;
    static int Invalid() { return -1; }
    static void Release(int handle) { released.push_back(handle); }
    // Static, as Release is, and so shared by all tests in the process; each one clears it before
    // it counts.
    static std::vector<int> released;
};
std::vector<int> CountingTraits::released;

using Hold = frame::SharedHold<CountingTraits>;

TEST(SharedHold, ReleasesOnceWhicheverHolderGoesLast) {
    // Pass 0 lets the original go before the copy, pass 1 the other way round. `assigned` is last
    // in both and must be the one that releases 7.
    for (int order = 0; order < 2; ++order) {
        CountingTraits::released.clear();
        auto original = std::make_unique<Hold>();
        original->Adopt(7);
        auto copy = std::make_unique<Hold>(*original);
        Hold assigned;
        assigned = *copy;
        EXPECT_EQ(7, assigned.Get());
        // Three holders: the first two to let go release nothing, in either order.
        if (order == 0) original.reset(); else copy.reset();
        (order == 0 ? copy : original).reset();
        EXPECT_TRUE(CountingTraits::released.empty());
        assigned.Release();
        EXPECT_EQ(std::vector<int>{7}, CountingTraits::released);
        // After letting go, Get gives the traits' invalid value, which is also what keeps the
        // second Release below from reporting 7 again.
        EXPECT_EQ(-1, assigned.Get());
        assigned.Release();
        EXPECT_EQ(std::vector<int>{7}, CountingTraits::released) << "a hold let go of holds nothing";
    }
}

TEST(SharedHold, ReplacingWhatIsHeldLetsGoOfTheOldOne) {
    CountingTraits::released.clear();
    Hold sole;
    sole.Adopt(1);
    sole.Adopt(2);  // sole owner: 1 is released at once
    EXPECT_EQ(std::vector<int>{1}, CountingTraits::released);
    // Handle 2 now has two holders, so the Adopt below gives up only one share of it and releases
    // nothing.
    Hold copy(sole);
    sole.Adopt(3);  // shared: 2 stays with the copy
    EXPECT_EQ(std::vector<int>{1}, CountingTraits::released);
    EXPECT_EQ(2, copy.Get());
    copy.Release();  // its last holder: released at once
    EXPECT_EQ((std::vector<int>{1, 2}), CountingTraits::released);
    sole.Release();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), CountingTraits::released);
    // A copy of nothing holds nothing, and self-assignment keeps the hold.
    CountingTraits::released.clear();
    Hold empty;
    Hold alsoEmpty(empty);
    EXPECT_EQ(-1, alsoEmpty.Get());
    // The invalid value must never reach the traits' Release; if it did, -1 would appear in the
    // list.
    alsoEmpty.Release();
    EXPECT_TRUE(CountingTraits::released.empty());
    alsoEmpty.Adopt(9);
    Hold& same = alsoEmpty;
    // Self-assignment through a second name. An operator that let go of its own share before
    // taking the other's would release 9 here and be left with nothing.
    alsoEmpty = same;
    EXPECT_EQ(9, alsoEmpty.Get());
    alsoEmpty.Release();
    EXPECT_EQ(std::vector<int>{9}, CountingTraits::released);
}

}  // namespace
