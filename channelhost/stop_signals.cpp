#include "channelhost/stop_signals.h"

#include <iterator>

namespace channelhost {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) { stopRequested = 1; }

// previous_ keeps their handlers in this order.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ignoredSignals[] = {SIGPIPE, SIGXFSZ};

}  // namespace

StopSignals::StopSignals() {
    static_assert(std::size(stopSignals) + std::size(ignoredSignals) == sizeof previous_ / sizeof previous_[0]);
    stopRequested = 0;
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESETHAND;  // no SA_RESTART
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    std::size_t n = 0;
    for (int s : stopSignals) sigaction(s, &stop, &previous_[n++]);
    for (int s : ignoredSignals) sigaction(s, &ignore, &previous_[n++]);
}

StopSignals::~StopSignals() {
    std::size_t n = 0;
    for (int s : stopSignals) sigaction(s, &previous_[n++], nullptr);
    for (int s : ignoredSignals) sigaction(s, &previous_[n++], nullptr);
}

const volatile std::sig_atomic_t& StopSignals::Flag() { return stopRequested; }

}  // namespace channelhost
