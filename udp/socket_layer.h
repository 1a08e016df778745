#pragma once
// The Windows Sockets operations that the UDP channels call, under their Windows names, in
// namespace `udp`. On Windows they are the platform's own (with the same types: SOCKET,
// WSADATA, sockaddr_in); elsewhere udp/posix/ provides them with the Windows behaviour:
//
// - every failure reports a Windows Sockets error number through WSAGetLastError (no datagram
//   waiting 10035, datagram longer than the area 10040, address in use 10048, address not
//   available 10049, invalid argument 10022, access 10013, not a socket 10038, connection reset
//   10054; others mapped or passed through);
// - start-ups are counted per process; every socket call needs one, and each successful
//   WSAStartup is ended by one WSACleanup;
// - a datagram longer than the area offered to recvfrom is never cut: the receive fails with
//   10040 and the datagram is gone, its sender given as for one that fit.
//
// All calls come from the host's evaluation thread. Each call passes the hooks
// (udp/socket_hooks.h) through which the tests make any call fail on purpose, so that the
// channels' failure paths run on real sockets; the plug-ins link hooks that do nothing.
#if defined(_WIN32)
#  include "win32/socket_platform.h"
#else
#  include "posix/socket_platform.h"
#endif

#include <cstdint>

namespace udp {

// Starts this caller's use of Windows Sockets, asking for `version` (MAKEWORD(2, 2)); fills
// `data` with the version granted and the highest supported. 0 on success, else the error
// number (nothing to clean up then).
int WSAStartup(WORD version, WSADATA* data);
// Ends one successful start-up. 0, or SOCKET_ERROR when none is open.
int WSACleanup();
// The error number of the last failed call on this thread.
int WSAGetLastError();

// A new socket (AF_INET, SOCK_DGRAM, 0 for the channels), or INVALID_SOCKET.
SOCKET socket(int family, int type, int protocol);
// Binds `s` to the local address; 0 or SOCKET_ERROR.
int bind(SOCKET s, const sockaddr* address, int length);
// FIONBIO with a non-zero value makes receives on `s` return at once; 0 or SOCKET_ERROR.
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
// Sets option `name` at `level` (SO_RCVBUF at SOL_SOCKET for the receive queue) from the
// `length` bytes at `value`; 0 or SOCKET_ERROR. The platform may grant less than asked.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// Takes one datagram of at most `length` bytes into `buffer` and its sender into `from`
// (`*fromLength` bytes offered, updated to the bytes used). The byte count (0 for an empty
// datagram) or SOCKET_ERROR: 10035 when none is waiting on a non-blocking socket, 10040 when
// the datagram was longer than `length` (it is discarded, never cut; `from` names its sender).
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
// Hands one datagram of `length` bytes (0 allowed) to the platform for `to`; the bytes sent or
// SOCKET_ERROR.
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
// Releases `s`; 0, or SOCKET_ERROR (10038) for a handle that is not an open socket.
int closesocket(SOCKET s);

// The IPv4 address of a dotted text, in network byte order; INADDR_NONE for anything else.
unsigned long inet_addr(const char* text);
// The dotted text of `address`, in storage of the layer that the next call reuses.
char* inet_ntoa(in_addr address);
std::uint16_t htons(std::uint16_t value);
std::uint16_t ntohs(std::uint16_t value);

// Waits `milliseconds` on the calling thread (the one wait the channels make).
void Sleep(DWORD milliseconds);

}  // namespace udp
