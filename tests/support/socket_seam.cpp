#include "tests/support/socket_seam.h"

// The socket layer's hooks as the tests define them: planned failures, and counts kept from
// what the layer reports. Like the layer, nothing here allocates, so the allocation tests can
// run channels on the seamed layer.
namespace udp {
namespace {

struct PlannedFailure {
    int error = 0;
    int remaining = 0;
};

// As many as the layer itself can hold open.
constexpr int socketCapacity = 4096;

struct SeamState {
    PlannedFailure planned[hooks::failingCalls];
    seam::Counts counts{};
    SOCKET open[socketCapacity] = {};
    int openUsed = 0;
    SOCKET newest = INVALID_SOCKET;
};

SeamState& State() {
    static SeamState state;
    return state;
}

int FindOpen(SOCKET s) {
    SeamState& state = State();
    for (int i = 0; i < state.openUsed; ++i)
        if (state.open[i] == s) return i;
    return -1;
}

}  // namespace

namespace hooks {

bool Intercept(Call call, int& error) {
    SeamState& state = State();
    ++state.counts.calls;
    if (static_cast<int>(call) >= failingCalls) return false;
    PlannedFailure& planned = state.planned[static_cast<int>(call)];
    if (planned.remaining <= 0) return false;
    --planned.remaining;
    error = planned.error;
    return true;
}

void Note(Event event, SOCKET s, DWORD milliseconds) {
    SeamState& state = State();
    switch (event) {
    case Event::StartedUp:
        ++state.counts.startups;
        break;
    case Event::CleanedUp:
        ++state.counts.cleanups;
        break;
    case Event::SocketOpened:
        // The layer refuses a socket beyond its own table, which is as large as this one.
        if (state.openUsed < socketCapacity) state.open[state.openUsed++] = s;
        state.newest = s;
        ++state.counts.socketsOpened;
        break;
    case Event::SocketClosed:
        if (int index = FindOpen(s); index >= 0) state.open[index] = state.open[--state.openUsed];
        ++state.counts.socketsClosed;
        break;
    case Event::UnknownClose:
        ++state.counts.unknownCloses;
        break;
    case Event::Slept:
        ++state.counts.sleeps;
        state.counts.sleptMilliseconds += milliseconds;
        break;
    }
}

}  // namespace hooks

namespace seam {

void FailNext(Call call, int error, int times) {
    if (static_cast<int>(call) >= hooks::failingCalls) return;
    PlannedFailure& planned = State().planned[static_cast<int>(call)];
    planned.error = error;
    planned.remaining = times;
}

void ClearFailures() {
    for (PlannedFailure& planned : State().planned) planned = PlannedFailure{};
}

Counts Snapshot() { return State().counts; }

std::int64_t OpenStartups() { return State().counts.startups - State().counts.cleanups; }
std::int64_t OpenSockets() { return State().openUsed; }
SOCKET NewestSocket() { return State().newest; }
bool IsOpen(SOCKET s) { return FindOpen(s) >= 0; }

}  // namespace seam
}  // namespace udp
