#include "tests/support/socket_seam.h"

#include <cstring>

// The socket layer's hooks as the tests define them: planned failures, and counts and addresses
// kept from what the layer reports. Like the layer, nothing here allocates, so the allocation tests can
// run channels on the seamed layer.
namespace udp {
namespace {

struct PlannedFailure {
    int error = 0;
    int remaining = 0;
};

// As many as the layer itself can hold open.
constexpr int socketCapacity = 4096;

struct OpenSocket {
    SOCKET socket;
    bool bound;
    bool nonBlocking;
};

struct SeamState {
    PlannedFailure planned[hooks::failingCalls];
    seam::Counts counts{};
    OpenSocket open[socketCapacity] = {};
    int openUsed = 0;
    SOCKET newest = INVALID_SOCKET;
    seam::AddressUse lastBind;
    seam::AddressUse lastSend;
};

SeamState& State() {
    static SeamState state;
    return state;
}

int FindOpen(SOCKET s) {
    SeamState& state = State();
    for (int i = 0; i < state.openUsed; ++i)
        if (state.open[i].socket == s) return i;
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
        if (state.openUsed < socketCapacity) state.open[state.openUsed++] = OpenSocket{s, false, false};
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
    case Event::MadeNonBlocking:
        if (int index = FindOpen(s); index >= 0) state.open[index].nonBlocking = true;
        break;
    }
}

void NoteAddress(Call call, SOCKET s, const sockaddr* address, int length, bool done) {
    SeamState& state = State();
    seam::AddressUse use;
    use.socket = s;
    use.done = done;
    if (address && length >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in given;
        std::memcpy(&given, address, sizeof given);
        use.ip = static_cast<std::uint32_t>(given.sin_addr.s_addr);
        // By hand rather than through the layer's ntohs, which would count as a call.
        const auto* port = reinterpret_cast<const std::uint8_t*>(&given.sin_port);
        use.port = static_cast<std::uint16_t>(port[0] << 8 | port[1]);
    }
    if (call == Call::Bind) {
        state.lastBind = use;
        if (int index = FindOpen(s); index >= 0 && done) state.open[index].bound = true;
    } else if (call == Call::Send) {
        state.lastSend = use;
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

bool IsListening(SOCKET s) {
    const int index = FindOpen(s);
    return index >= 0 && State().open[index].bound && State().open[index].nonBlocking;
}

AddressUse LastBind() { return State().lastBind; }
AddressUse LastSend() { return State().lastSend; }

}  // namespace seam
}  // namespace udp
