#pragma once
// What the peer receivers of the throughput run share: a frame clock like channelhost's, a stop
// flag that SIGTERM and SIGINT raise, and a socket on 127.0.0.1 with the receive queue a reader
// channel asks for, so that every receiver waits on the same queue.
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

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

// A receiver's command line: --port N --loop NAME [--rate R].
struct ReceiverArguments {
    std::uint16_t port = 0;
    std::string loop;
    double rate = 60;
};
// Reads it; false, with `usage` on stderr, unless the port is one, the rate above 0 and the loop
// one of `loops` (two names).
bool ReadReceiverArguments(int argc, char** argv, const char* const (&loops)[2], const char* usage,
                           ReceiverArguments& arguments);

// Prints the one line the driver reads: "received N".
void ReportReceived(std::uint64_t count);

}  // namespace throughput
