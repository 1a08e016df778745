#pragma once
// What each platform folder (udp/posix/, udp/win32/) provides beneath the socket layer: the
// plain platform calls with the Windows Sockets contract of udp/socket_layer.h. The layer
// itself (socket_layer.cpp) keeps track of which handles are open sockets, so no backend sees
// a handle it did not make, and tells its hooks (socket_hooks.h) what it does.
#include "socket_layer.h"

namespace udp::backend {

int Startup(WORD version, WSADATA* data);
int Cleanup();
int LastError();
void SetLastError(int error);

SOCKET Socket(int family, int type, int protocol);
int Bind(SOCKET s, const sockaddr* address, int length);
int IoctlSocket(SOCKET s, long command, unsigned long* argument);
int SetSockOpt(SOCKET s, int level, int name, const char* value, int length);
int RecvFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int SendTo(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int CloseSocket(SOCKET s);

unsigned long InetAddr(const char* text);
char* InetNtoa(in_addr address);
std::uint16_t Htons(std::uint16_t value);
std::uint16_t Ntohs(std::uint16_t value);
void Sleep(DWORD milliseconds);

}  // namespace udp::backend
