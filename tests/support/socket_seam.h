#pragma once
// What tests see of the socket layer beyond the Windows Sockets calls: failures made on purpose,
// counts of what the channels acquired and released, and where they bound and sent. It is the
// layer's hooks (udp/socket_hooks.h) as the tests define them, so that a test reads a
// channel's sockets here and the channel carries no accessor for it; a program gets it by
// linking the seamed layer, udp_sockets_seamed, in place of the plug-ins' udp_sockets.
#include <cstdint>

#include "udp/socket_hooks.h"
#include "udp/socket_layer.h"

namespace udp::seam {

// The calls; those that can be made to fail are Startup to SetOption.
using Call = hooks::Call;

// The next `times` calls of `call` fail with Windows Sockets error `error` without reaching
// the platform: WSAStartup returns `error`, socket returns INVALID_SOCKET, the others
// SOCKET_ERROR, and WSAGetLastError gives `error` afterwards (after WSAStartup too, so that a
// start-up failure has an error to report). A failed socket call makes no socket.
void FailNext(Call call, int error, int times = 1);
// Forgets every failure still planned.
void ClearFailures();

// Running totals for the process; tests compare them before and after.
struct Counts {
    std::int64_t calls;          // every call of the layer, whatever it is
    std::int64_t startups;       // successful WSAStartup calls
    std::int64_t cleanups;       // successful WSACleanup calls
    std::int64_t socketsOpened;  // sockets made
    std::int64_t socketsClosed;  // sockets released
    std::int64_t unknownCloses;  // closesocket on a handle that was not an open socket
    std::int64_t sleeps;         // Sleep calls
    std::int64_t sleptMilliseconds;
};
Counts Snapshot();

// Start-ups not yet cleaned up, and sockets not yet closed, across the process.
std::int64_t OpenStartups();
std::int64_t OpenSockets();
// The socket made most recently (INVALID_SOCKET before the first one).
SOCKET NewestSocket();
// Whether `s` is a socket of the layer that is still open.
bool IsOpen(SOCKET s);
// Whether `s` is open, bound and non-blocking: a reader's socket that listens.
bool IsListening(SOCKET s);

// The last bind the layer passed to the platform, or the last send: the socket, the IPv4
// address in network byte order, the port in host order, and whether the platform did it.
// `socket` is INVALID_SOCKET before the first.
struct AddressUse {
    SOCKET socket = INVALID_SOCKET;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    bool done = false;
};
AddressUse LastBind();
AddressUse LastSend();
// Waits at most `timeoutMilliseconds` for a datagram to be waiting on `s`; true when one is.
bool WaitReadable(SOCKET s, int timeoutMilliseconds);

}  // namespace udp::seam
