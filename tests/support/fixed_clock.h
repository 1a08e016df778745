#pragma once
// The clock the channels read (oscwire::CurrentTimeTag) as the tests define it: the system's
// until a test fixes it. A program gets it by linking osc_clock_fixed in place of osc_clock.
#include <cstdint>

namespace testing_support {

// From now on the clock reads `timeTag`, until ReleaseClock.
void FixClock(std::uint64_t timeTag);
// The clock follows the system's again.
void ReleaseClock();

// Fixes the clock for the life of the object.
class FixedClock {
public:
    explicit FixedClock(std::uint64_t timeTag) { FixClock(timeTag); }
    ~FixedClock() { ReleaseClock(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace testing_support
