#pragma once
#include <cstdint>

// When replay sends each datagram: the recorded spacing, divided by the speed, on the monotonic
// clock. Pure arithmetic (the replay brings the clock), every sum saturating, so that no time
// stamp and no speed, however extreme, wraps a time into the past.
namespace channelhost::tools {

class ReplaySchedule {
public:
    explicit ReplaySchedule(double speed) : speed_(speed) {}

    // When the datagram recorded at `recorded` (nanoseconds) is due, `now` being the clock when
    // asked. The replay's first datagram is due a moment after now (startLead), so that it is
    // waited for and sent as every other one is, and its gap to the second is as recorded
    // rather than short by the wait's own lateness; the others keep their recorded distance from
    // the first one of their pass, never less than the one before (a recording's clock stepping
    // back sends at once, not early).
    std::int64_t Due(std::int64_t recorded, std::int64_t now);
    static constexpr std::int64_t startLead = 1000000;  // 1 ms
    // The pass through the capture ended; the next one (--loop) starts one average gap after
    // its last datagram (scaled by the speed), and a real second after its start when the pass
    // spans less than shortestPass of recorded time (one datagram, all at one time stamp, or a
    // burst nanoseconds apart): a loop never floods.
    void EndPass();
    static constexpr std::int64_t shortestPass = 1000000;  // 1 ms

    // The longest wait a schedule gives, about 73 years: a speed of 1e-13 waits, it never wraps.
    static constexpr std::int64_t longestWait = INT64_MAX / 4;

private:
    std::int64_t Scaled(std::int64_t recordedNanoseconds) const;

    double speed_;
    bool started_ = false;    // the first datagram of the replay was due
    std::int64_t passStart_ = 0;   // the monotonic time of the pass's first datagram
    bool passBegun_ = false;
    std::int64_t first_ = 0;        // recorded time of the pass's first datagram
    std::int64_t offset_ = 0;       // recorded distance of the latest datagram from it
    std::int64_t count_ = 0;        // datagrams in the pass
};

}  // namespace channelhost::tools
