/*
 * Polls one socket for incoming data; a timeout, an error or an unopened socket all give false.
 */
#include <poll.h>

#include "tests/support/socket_seam.h"

namespace udp::seam {

bool WaitReadable(SOCKET s, int timeoutMilliseconds) {
    if (!IsOpen(s)) return false;
    pollfd waiting{s, POLLIN, 0};
    return ::poll(&waiting, 1, timeoutMilliseconds) == 1 && (waiting.revents & POLLIN);
}

}  // namespace udp::seam
