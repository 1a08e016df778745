#pragma once
// The points where the socket layer tells whoever links it what it is doing. The plug-ins link
// definitions that do nothing (socket_hooks.cpp); the tests link their own
// (tests/support/socket_seam.cpp), which plan failures, keep counts and tell the tests where a
// channel bound and sent, so that no channel carries an accessor for them. Only the layer
// itself calls them: nothing above udp/socket_layer.h knows they exist.
#include "socket_layer.h"

namespace udp::hooks {

// Every call of the layer. The first nine have a failure value; the rest cannot fail.
enum class Call {
    Startup, Cleanup, Socket, Bind, NonBlocking, Receive, Send, Close, SetOption,
    LastError, InetAddr, InetNtoa, Htons, Ntohs, Sleep,
};
inline constexpr int failingCalls = static_cast<int>(Call::SetOption) + 1;

// Asked first by every call of the layer, on the calling thread. True makes a call that has a
// failure value fail at once with Windows Sockets error `error`, without reaching the platform;
// the other calls go on whatever the answer.
bool Intercept(Call call, int& error);

// What the layer acquired, released and set, told after the platform answered.
enum class Event { StartedUp, CleanedUp, SocketOpened, SocketClosed, UnknownClose, Slept, MadeNonBlocking };
// `s` is the socket concerned (INVALID_SOCKET for the start-ups and Sleep); `milliseconds` is
// the pause of Slept, 0 otherwise.
void Note(Event event, SOCKET s, DWORD milliseconds);

// Where the socket `s` was to be bound (Call::Bind) or a datagram sent (Call::Send): the
// `length` bytes of address at `address` as the caller gave them, told after the platform
// answered, with whether it did what was asked.
void NoteAddress(Call call, SOCKET s, const sockaddr* address, int length, bool done);

}  // namespace udp::hooks
