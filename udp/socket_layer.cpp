#include "socket_layer.h"

#include "socket_backend.h"
#include "socket_seam.h"

// The platform calls with two things added: failures planned by tests, and a table of the
// sockets this layer made, so that a handle closed twice (or never made here) is refused as
// "not a socket" instead of closing whatever the platform has since given that number. Every
// call runs on the host's evaluation thread; nothing here allocates.
namespace udp {
namespace {

constexpr int callKinds = static_cast<int>(seam::Call::SetOption) + 1;

struct PlannedFailure {
    int error = 0;
    int remaining = 0;
};

// Room for more sockets than the channels of any graph hold at once.
constexpr int socketCapacity = 4096;

struct LayerState {
    PlannedFailure planned[callKinds];
    seam::Counts counts{};
    // Every member has a constant initializer, so the state is set up before any call and its
    // every use needs no check that it was.
    SOCKET open[socketCapacity] = {};
    int openUsed = 0;  // entries in use are open[0 .. openUsed)
    SOCKET newest = INVALID_SOCKET;
};

LayerState& State() {
    static LayerState state;
    return state;
}

// True (with the error set for WSAGetLastError) when a test planned this call to fail.
bool TakePlannedFailure(seam::Call call, int& error) {
    PlannedFailure& planned = State().planned[static_cast<int>(call)];
    if (planned.remaining <= 0) return false;
    --planned.remaining;
    error = planned.error;
    backend::SetLastError(error);
    return true;
}

int FindOpen(SOCKET s) {
    LayerState& state = State();
    for (int i = 0; i < state.openUsed; ++i)
        if (state.open[i] == s) return i;
    return -1;
}

// The call is refused as the platform refuses a handle that is not a socket.
int NotASocket() {
    backend::SetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
}

void Count() { ++State().counts.calls; }

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Startup, error)) return error;
    int result = backend::Startup(version, data);
    if (result == 0) ++State().counts.startups;
    return result;
}

int WSACleanup() {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Cleanup, error)) return SOCKET_ERROR;
    int result = backend::Cleanup();
    if (result == 0) ++State().counts.cleanups;
    return result;
}

int WSAGetLastError() {
    Count();
    return backend::LastError();
}

SOCKET socket(int family, int type, int protocol) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Socket, error)) return INVALID_SOCKET;
    LayerState& state = State();
    if (state.openUsed == socketCapacity) {
        backend::SetLastError(WSAEMFILE);
        return INVALID_SOCKET;
    }
    SOCKET s = backend::Socket(family, type, protocol);
    if (s == INVALID_SOCKET) return s;
    state.open[state.openUsed++] = s;
    state.newest = s;
    ++state.counts.socketsOpened;
    return s;
}

int bind(SOCKET s, const sockaddr* address, int length) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Bind, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::Bind(s, address, length);
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::NonBlocking, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::IoctlSocket(s, command, argument);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::SetOption, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::SetSockOpt(s, level, name, value, length);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Receive, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::RecvFrom(s, buffer, length, flags, from, fromLength);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Send, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::SendTo(s, buffer, length, flags, to, toLength);
}

int closesocket(SOCKET s) {
    Count();
    int error = 0;
    if (TakePlannedFailure(seam::Call::Close, error)) return SOCKET_ERROR;
    LayerState& state = State();
    int index = FindOpen(s);
    if (index < 0) {
        ++state.counts.unknownCloses;
        return NotASocket();
    }
    // The handle leaves the table whatever the platform says: after a close it is not ours.
    state.open[index] = state.open[--state.openUsed];
    ++state.counts.socketsClosed;
    return backend::CloseSocket(s);
}

unsigned long inet_addr(const char* text) {
    Count();
    return backend::InetAddr(text);
}

char* inet_ntoa(in_addr address) {
    Count();
    return backend::InetNtoa(address);
}

std::uint16_t htons(std::uint16_t value) {
    Count();
    return backend::Htons(value);
}

std::uint16_t ntohs(std::uint16_t value) {
    Count();
    return backend::Ntohs(value);
}

void Sleep(DWORD milliseconds) {
    Count();
    LayerState& state = State();
    ++state.counts.sleeps;
    state.counts.sleptMilliseconds += milliseconds;
    backend::Sleep(milliseconds);
}

namespace seam {

void FailNext(Call call, int error, int times) {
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

bool WaitReadable(SOCKET s, int timeoutMilliseconds) {
    if (FindOpen(s) < 0) return false;
    return backend::WaitReadable(s, timeoutMilliseconds);
}

}  // namespace seam
}  // namespace udp
