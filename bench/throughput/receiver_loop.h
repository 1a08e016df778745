#pragma once
// What the peer receivers of the throughput run share: a frame clock like channelhost's, a stop
// flag that SIGTERM and SIGINT raise, and a socket on 127.0.0.1 with the receive queue a reader
// channel asks for, so that every receiver waits on the same queue.
#include <csignal>
#include <cstdint>
#include <ctime>

namespace throughput {

// Raised by SIGTERM and SIGINT, which install here without SA_RESTART, so that a blocked wait
// returns.
extern volatile std::sig_atomic_t stopRequested;
void StopOnSignals();

// Paces a loop at `rate` frames a second as channelhost does: a frame that overran its time does
// not make the following ones hurry.
class FrameClock {
public:
    explicit FrameClock(double rate);
    // Sleeps to the next frame's start; false when a stop was asked for.
    bool WaitNextFrame();

private:
    std::int64_t period_;
    std::int64_t next_;
};

// A non-blocking datagram socket bound to 127.0.0.1:`port` with the readers' receive queue, or
// -1 with the reason on stderr.
int BindLoopback(std::uint16_t port);

// The port of the command line's "--port N", or 0.
std::uint16_t PortArgument(const char* text);

// Prints the one line the driver reads: "received N".
void ReportReceived(std::uint64_t count);

}  // namespace throughput
