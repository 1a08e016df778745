/*
 * Polls one open socket with select for a bounded time; the datagram stays queued for whoever
 * reads it.
 */
#include "tests/support/socket_seam.h"

namespace udp::seam {

bool WaitReadable(SOCKET s, int timeoutMilliseconds) {
    if (!IsOpen(s)) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    return ::select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace udp::seam
