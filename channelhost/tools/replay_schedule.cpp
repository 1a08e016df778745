#include "channelhost/tools/replay_schedule.h"

#include <algorithm>
#include <cmath>

namespace channelhost::tools {

namespace {

constexpr std::int64_t second = 1000000000;

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

std::int64_t ReplaySchedule::Scaled(std::int64_t recordedNanoseconds) const {
    const double scaled = static_cast<double>(recordedNanoseconds) / speed_;
    // Checked before the cast, which is undefined for a double beyond int64; the negated test
    // catches NaN too.
    if (!(scaled < static_cast<double>(longestWait))) return longestWait;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(scaled));
}

std::int64_t ReplaySchedule::Due(std::int64_t recorded, std::int64_t now) {
    if (!passBegun_) {
        passBegun_ = true;
        first_ = recorded;
        offset_ = 0;
        count_ = 0;
    }
    ++count_;
    // The first datagram leaves this at 0, so a positive offset in EndPass means count_ - 1 is at
    // least 1.
    offset_ = std::max(offset_, SaturatingSub(recorded, first_));
    if (!started_) {
        started_ = true;
        passStart_ = SaturatingAdd(now, startLead);
        return passStart_;
    }
    return std::min(SaturatingAdd(passStart_, Scaled(offset_)), SaturatingAdd(now, longestWait));
}

void ReplaySchedule::EndPass() {
    if (!passBegun_) return;
    // A pass of no recorded length, or next to none, has no pace for the speed to scale: a
    // real second it is, or three datagrams 2 ns apart would loop 87,000 times a second.
    const bool paced = offset_ >= shortestPass;
    const std::int64_t length = paced ? SaturatingAdd(offset_, offset_ / (count_ - 1)) : 0;
    passStart_ = SaturatingAdd(passStart_, paced ? Scaled(length) : second);
    passBegun_ = false;
}

}  // namespace channelhost::tools
