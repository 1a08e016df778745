#include "socket_layer.h"

#include "socket_backend.h"
#include "socket_hooks.h"

// The platform calls with one thing added: a table of the sockets this layer made, so that a
// handle closed twice (or never made here) is refused as "not a socket" instead of closing
// whatever the platform has since given that number. Each call also passes the hooks of
// udp/socket_hooks.h. Every call runs on the host's evaluation thread; nothing here allocates.
namespace udp {
namespace {

using hooks::Call;
using hooks::Event;

// Room for more sockets than the channels of any graph hold at once.
constexpr int socketCapacity = 4096;

struct LayerState {
    // Every member has a constant initializer, so the state is set up before any call and its
    // every use needs no check that it was.
    SOCKET open[socketCapacity] = {};
    int openUsed = 0;  // entries in use are open[0 .. openUsed)
};

LayerState& State() {
    static LayerState state;
    return state;
}

// True (with the error set for WSAGetLastError) when the hook refuses this call.
bool Refused(Call call, int& error) {
    if (!hooks::Intercept(call, error)) return false;
    backend::SetLastError(error);
    return true;
}

// A call that cannot fail passes the hook all the same, so that every call is seen.
void Pass(Call call) {
    int ignored = 0;
    hooks::Intercept(call, ignored);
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

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    int error = 0;
    if (Refused(Call::Startup, error)) return error;
    int result = backend::Startup(version, data);
    if (result == 0) hooks::Note(Event::StartedUp, INVALID_SOCKET, 0);
    return result;
}

int WSACleanup() {
    int error = 0;
    if (Refused(Call::Cleanup, error)) return SOCKET_ERROR;
    int result = backend::Cleanup();
    if (result == 0) hooks::Note(Event::CleanedUp, INVALID_SOCKET, 0);
    return result;
}

int WSAGetLastError() {
    Pass(Call::LastError);
    return backend::LastError();
}

SOCKET socket(int family, int type, int protocol) {
    int error = 0;
    if (Refused(Call::Socket, error)) return INVALID_SOCKET;
    LayerState& state = State();
    if (state.openUsed == socketCapacity) {
        backend::SetLastError(WSAEMFILE);
        return INVALID_SOCKET;
    }
    SOCKET s = backend::Socket(family, type, protocol);
    if (s == INVALID_SOCKET) return s;
    state.open[state.openUsed++] = s;
    hooks::Note(Event::SocketOpened, s, 0);
    return s;
}

int bind(SOCKET s, const sockaddr* address, int length) {
    int error = 0;
    if (Refused(Call::Bind, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    const int result = backend::Bind(s, address, length);
    hooks::NoteAddress(Call::Bind, s, address, length, result == 0);
    return result;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    int error = 0;
    if (Refused(Call::NonBlocking, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    const int result = backend::IoctlSocket(s, command, argument);
    if (result == 0 && command == static_cast<long>(FIONBIO) && argument && *argument != 0)
        hooks::Note(Event::MadeNonBlocking, s, 0);
    return result;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    int error = 0;
    if (Refused(Call::SetOption, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::SetSockOpt(s, level, name, value, length);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    int error = 0;
    if (Refused(Call::Receive, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    return backend::RecvFrom(s, buffer, length, flags, from, fromLength);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    int error = 0;
    if (Refused(Call::Send, error)) return SOCKET_ERROR;
    if (FindOpen(s) < 0) return NotASocket();
    const int sent = backend::SendTo(s, buffer, length, flags, to, toLength);
    hooks::NoteAddress(Call::Send, s, to, toLength, sent != SOCKET_ERROR);
    return sent;
}

int closesocket(SOCKET s) {
    int error = 0;
    if (Refused(Call::Close, error)) return SOCKET_ERROR;
    LayerState& state = State();
    int index = FindOpen(s);
    if (index < 0) {
        hooks::Note(Event::UnknownClose, s, 0);
        return NotASocket();
    }
    // The handle leaves the table whatever the platform says: after a close it is not ours.
    state.open[index] = state.open[--state.openUsed];
    hooks::Note(Event::SocketClosed, s, 0);
    return backend::CloseSocket(s);
}

unsigned long inet_addr(const char* text) {
    Pass(Call::InetAddr);
    return backend::InetAddr(text);
}

char* inet_ntoa(in_addr address) {
    Pass(Call::InetNtoa);
    return backend::InetNtoa(address);
}

std::uint16_t htons(std::uint16_t value) {
    Pass(Call::Htons);
    return backend::Htons(value);
}

std::uint16_t ntohs(std::uint16_t value) {
    Pass(Call::Ntohs);
    return backend::Ntohs(value);
}

void Sleep(DWORD milliseconds) {
    Pass(Call::Sleep);
    hooks::Note(Event::Slept, INVALID_SOCKET, milliseconds);
    backend::Sleep(milliseconds);
}

}  // namespace udp
