#pragma once
#include <signal.h>

#include <chrono>
#include <csignal>

// How a run of a graph and the OSC tools end on request: Ctrl-C, a polite kill (SIGTERM), and a
// closed terminal or dropped remote login (SIGHUP).
namespace channelhost {

// First thing in the program's main, while it loads the commands module: holds the stop
// signals back (blocks them), so that one that comes meanwhile waits for CatchStopsFromStart
// instead of killing the process. The module has a copy of this file's state of its own, so a
// flag would not reach it; a held signal does.
void HoldStopsFromStart();
// First thing in a main that runs commands: catches the stop signals from here on and lets
// through one held since the start, so that one that comes before a command has set up its
// stop handling (a run still loading its graph, a recording opening its file) is kept for it,
// and the command ends at once and cleanly, with its summary and its files, instead of being
// killed with nothing written. A command that has no clean stop hands them back with
// LetStopsEndTheProcess; one that has constructs StopSignals.
void CatchStopsFromStart();
// For a command without a clean stop of its own (check, types, send): the stop signals act as by
// default again, and one caught since the start ends the process now, as it would have then.
void LetStopsEndTheProcess();

// Catches the stop signals for as long as it lives, without restarting an interrupted call, so
// that a wait or a write to a consumer that stopped reading gives way to the stop instead of
// blocking it. A second stop signal ends the process at once, should the clean shutdown ever
// hang. A closed output pipe becomes a failed write instead of a signal that kills (SIGPIPE),
// and a file-size limit a failed file write (SIGXFSZ). The previous handlers come back at
// destruction. One lives at a time. After CatchStopsFromStart, a stop caught before it counts:
// Requested() is true from the start, and the stop signals keep the handling they have.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first stop signal since construction (or since the start, see above); safe to
    // read at any time.
    static const volatile std::sig_atomic_t& Flag();
    static bool Requested() { return Flag() != 0; }

private:
    // The handlers found at construction: SIGINT, SIGTERM and SIGHUP, then SIGPIPE and SIGXFSZ.
    struct sigaction previous_[5] {};
};

// Sleeps until `until` on the steady clock in one wait, which a stop signal cuts short: the
// signals are held back while `stop` is looked at and let through only by the wait itself, so a
// signal that comes just before it still ends it at once. False when `stop` is set. A stop set
// by anything but a signal is seen at the deadline.
bool SleepUntilStop(std::chrono::steady_clock::time_point until, const volatile std::sig_atomic_t& stop);

}  // namespace channelhost
