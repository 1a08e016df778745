#include "socket_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// Windows Sockets behaviour on POSIX sockets: Windows error numbers, start-ups counted per
// process, oversized datagrams refused rather than cut.
namespace udp::backend {
namespace {

// Every call comes from the host's evaluation thread, so one error number serves the process
// (a thread-local one would cost a lookup on every receive).
int lastError = 0;
// Open start-ups of the process; like Windows, socket calls need at least one.
int startupCount = 0;

struct ErrorPair {
    int posix;
    int windows;
};

// The POSIX errors that have a Windows Sockets counterpart; any other passes through as it is.
constexpr ErrorPair errorMap[] = {
    // The error of every idle receive first.
    {EAGAIN, WSAEWOULDBLOCK},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, WSAEWOULDBLOCK},
#endif
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    // A refused earlier datagram: Windows reports it on the next receive as a reset.
    {ECONNREFUSED, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int WindowsError(int posixError) {
    for (const ErrorPair& pair : errorMap)
        if (pair.posix == posixError) return pair.windows;
    return posixError;
}

int Fail(int error) {
    lastError = error;
    return SOCKET_ERROR;
}

int FailFromErrno() { return Fail(WindowsError(errno)); }

bool NotStarted() {
    if (startupCount > 0) return false;
    lastError = WSANOTINITIALISED;
    return true;
}

}  // namespace

int Startup(WORD version, WSADATA* data) {
    constexpr WORD highest = MAKEWORD(2, 2);
    if (!data) return WSAEFAULT;
    if (LOBYTE(version) < 1) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // Granted: what was asked for, at most the highest version there is.
    bool aboveHighest = LOBYTE(version) > LOBYTE(highest) ||
                        (LOBYTE(version) == LOBYTE(highest) && HIBYTE(version) > HIBYTE(highest));
    data->wVersion = aboveHighest ? highest : version;
    data->wHighVersion = highest;
    std::strcpy(data->szDescription, "POSIX sockets");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    ++startupCount;
    return 0;
}

int Cleanup() {
    if (NotStarted()) return SOCKET_ERROR;
    --startupCount;
    return 0;
}

int LastError() { return lastError; }
void SetLastError(int error) { lastError = error; }

SOCKET Socket(int family, int type, int protocol) {
    if (NotStarted()) return INVALID_SOCKET;
    // Not inherited by programs the process starts, as Windows sockets are not by default.
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    return fd;
}

int Bind(SOCKET s, const sockaddr* address, int length) {
    if (NotStarted()) return SOCKET_ERROR;
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    // Windows refuses the no-address value that inet_addr gives for a text it cannot read
    // (255.255.255.255) as a local address; Linux would bind it as the broadcast address.
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    if (in->sin_family == AF_INET && in->sin_addr.s_addr == INADDR_NONE) return Fail(WSAEADDRNOTAVAIL);
    if (::bind(s, address, static_cast<socklen_t>(length)) != 0) return FailFromErrno();
    return 0;
}

int IoctlSocket(SOCKET s, long command, unsigned long* argument) {
    if (NotStarted()) return SOCKET_ERROR;
    if (!argument) return Fail(WSAEFAULT);
    if (command != static_cast<long>(FIONBIO)) return Fail(WSAEINVAL);
    int on = *argument != 0;
    if (::ioctl(s, FIONBIO, &on) != 0) return FailFromErrno();
    return 0;
}

int SetSockOpt(SOCKET s, int level, int name, const char* value, int length) {
    if (NotStarted()) return SOCKET_ERROR;
    if (!value || length < 0) return Fail(WSAEFAULT);
    if (::setsockopt(s, level, name, value, static_cast<socklen_t>(length)) != 0) return FailFromErrno();
    return 0;
}

namespace {
void CopySender(const sockaddr_in& sender, sockaddr* from, int* fromLength) {
    if (!from) return;
    std::memcpy(from, &sender, sizeof sender);
    *fromLength = static_cast<int>(sizeof sender);
}

// A datagram too long for the area did arrive from someone: as Windows does with WSAEMSGSIZE,
// the sender is given all the same, so that a reader can say who sent it.
int FailWithSender(int error, const sockaddr_in& sender, sockaddr* from, int* fromLength) {
    CopySender(sender, from, fromLength);
    return Fail(error);
}
}  // namespace

int RecvFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    if (NotStarted()) return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
    if (from && (!fromLength || *fromLength < static_cast<int>(sizeof(sockaddr_in)))) return Fail(WSAEFAULT);
    sockaddr_in sender{};
#if defined(__linux__)
    // With MSG_TRUNC Linux returns the datagram's whole length even when the area took less of
    // it; the platform has discarded the rest by then, so the receive fails instead of handing
    // over a cut datagram. (recvfrom, not recvmsg: the cheaper call on every idle evaluation.)
    socklen_t senderLength = sizeof sender;
    ssize_t received = ::recvfrom(s, buffer, static_cast<std::size_t>(length), flags | MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received < 0) return FailFromErrno();
    if (received > length) return FailWithSender(WSAEMSGSIZE, sender, from, fromLength);
#else
    // Elsewhere recvmsg reports a cut datagram with MSG_TRUNC in its flags.
    iovec area{buffer, static_cast<std::size_t>(length)};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &area;
    message.msg_iovlen = 1;
    ssize_t received = ::recvmsg(s, &message, flags);
    if (received < 0) return FailFromErrno();
    if (message.msg_flags & MSG_TRUNC) return FailWithSender(WSAEMSGSIZE, sender, from, fromLength);
#endif
    CopySender(sender, from, fromLength);
    return static_cast<int>(received);
}

int SendTo(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    if (NotStarted()) return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
    if (!to || toLength < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    ssize_t sent = ::sendto(s, buffer, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL, to,
                            static_cast<socklen_t>(toLength));
    if (sent < 0) return FailFromErrno();
    return static_cast<int>(sent);
}

int CloseSocket(SOCKET s) {
    // Closed even without an open start-up: on Windows the last clean-up takes every socket
    // with it, so a descriptor left open here would be a leak Windows does not have.
    if (::close(s) != 0) return FailFromErrno();
    return 0;
}

unsigned long InetAddr(const char* text) { return text ? ::inet_addr(text) : INADDR_NONE; }

char* InetNtoa(in_addr address) { return ::inet_ntoa(address); }

std::uint16_t Htons(std::uint16_t value) { return ::htons(value); }
std::uint16_t Ntohs(std::uint16_t value) { return ::ntohs(value); }

void Sleep(DWORD milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace udp::backend
