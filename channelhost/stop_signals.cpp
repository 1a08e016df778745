#include "channelhost/stop_signals.h"

#include <poll.h>

#include <cerrno>
#include <iterator>

namespace channelhost {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
// The stop signal that came first, for LetStopsEndTheProcess to raise again.
volatile std::sig_atomic_t firstStopSignal = 0;
// Whether the stop signals are caught since the start, for a command still to claim them.
bool caughtFromStart = false;

extern "C" void OnStopSignal(int signal) {
    if (!stopRequested) firstStopSignal = signal;
    stopRequested = 1;
}

// previous_ keeps their handlers in this order.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ignoredSignals[] = {SIGPIPE, SIGXFSZ};

void CatchStops(struct sigaction* previous) {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESETHAND;  // no SA_RESTART
    std::size_t n = 0;
    for (int s : stopSignals) sigaction(s, &stop, previous ? &previous[n++] : nullptr);
}

}  // namespace

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stopSignals) sigaddset(&set, s);
    return set;
}

void HoldStopsFromStart() {
    const sigset_t held = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void CatchStopsFromStart() {
    stopRequested = 0;
    CatchStops(nullptr);
    caughtFromStart = true;
    // A stop held since the start reaches the handler now.
    const sigset_t held = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void LetStopsEndTheProcess() {
    if (!caughtFromStart) return;
    caughtFromStart = false;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int s : stopSignals) sigaction(s, &byDefault, nullptr);
    const sigset_t held = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    if (stopRequested) raise(firstStopSignal);
}

StopSignals::StopSignals() {
    static_assert(std::size(stopSignals) + std::size(ignoredSignals) == sizeof previous_ / sizeof previous_[0]);
    if (caughtFromStart) {
        // Caught already, and a signal that came has already put its own back to the default
        // action, so that a second one ends the process as a second one does.
        std::size_t n = 0;
        for (int s : stopSignals) sigaction(s, nullptr, &previous_[n++]);
    } else {
        stopRequested = 0;
        CatchStops(previous_);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    std::size_t n = std::size(stopSignals);
    for (int s : ignoredSignals) sigaction(s, &ignore, &previous_[n++]);
}

StopSignals::~StopSignals() {
    std::size_t n = 0;
    for (int s : stopSignals) sigaction(s, &previous_[n++], nullptr);
    for (int s : ignoredSignals) sigaction(s, &previous_[n++], nullptr);
}

const volatile std::sig_atomic_t& StopSignals::Flag() { return stopRequested; }

bool SleepUntilStop(std::chrono::steady_clock::time_point until, const volatile std::sig_atomic_t& stop) {
    sigset_t held;
    sigemptyset(&held);
    for (int s : stopSignals) sigaddset(&held, s);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    // The caller's mask with the stop signals let through, even if the caller had them blocked.
    sigset_t during = previous;
    for (int s : stopSignals) sigdelset(&during, s);
    for (;;) {
        // A signal landing after this test stays pending until ppoll swaps the mask, which then
        // returns at once with EINTR.
        if (stop) break;
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec wait{};
        // 1.5 s left is 1500000000 ns, giving 1 s and 500000000 ns.
        wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        // Woken early only by a signal (EINTR); the loop then looks at the flag again.
        if (ppoll(nullptr, 0, &wait, &during) < 0 && errno != EINTR) break;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return !stop;
}

}  // namespace channelhost
