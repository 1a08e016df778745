#include "socket_backend.h"

// On Windows the layer's calls are the platform's own, unchanged: Windows Sockets reports its
// own error numbers, counts start-ups per process and refuses an oversized datagram with
// WSAEMSGSIZE by itself, so nothing is mapped, counted or checked here.
namespace udp::backend {

int Startup(WORD version, WSADATA* data) { return ::WSAStartup(version, data); }
int Cleanup() { return ::WSACleanup(); }
int LastError() { return ::WSAGetLastError(); }
void SetLastError(int error) { ::WSASetLastError(error); }

SOCKET Socket(int family, int type, int protocol) { return ::socket(family, type, protocol); }
int Bind(SOCKET s, const sockaddr* address, int length) { return ::bind(s, address, length); }
int IoctlSocket(SOCKET s, long command, unsigned long* argument) { return ::ioctlsocket(s, command, argument); }
int SetSockOpt(SOCKET s, int level, int name, const char* value, int length) {
    return ::setsockopt(s, level, name, value, length);
}
int RecvFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    return ::recvfrom(s, buffer, length, flags, from, fromLength);
}
int SendTo(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    return ::sendto(s, buffer, length, flags, to, toLength);
}
int CloseSocket(SOCKET s) { return ::closesocket(s); }

unsigned long InetAddr(const char* text) { return ::inet_addr(text); }
char* InetNtoa(in_addr address) { return ::inet_ntoa(address); }
std::uint16_t Htons(std::uint16_t value) { return ::htons(value); }
std::uint16_t Ntohs(std::uint16_t value) { return ::ntohs(value); }
void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

}  // namespace udp::backend
