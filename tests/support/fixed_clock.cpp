/*
 * Defines the clock function as a switch between a stored tag and the system's; FixClock stores
 * the tag before switching.
 */
#include "tests/support/fixed_clock.h"

#include "osc/wire_format.h"

namespace {
bool fixed = false;
std::uint64_t fixedTag = 0;
}  // namespace

std::uint64_t oscwire::CurrentTimeTag() { return fixed ? fixedTag : SystemTimeTag(); }

namespace testing_support {

void FixClock(std::uint64_t timeTag) {
    fixedTag = timeTag;
    fixed = true;
}

void ReleaseClock() { fixed = false; }

}  // namespace testing_support
