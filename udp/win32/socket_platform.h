#pragma once
// The Windows Sockets types and constants as the UDP channels name them, on Windows: the
// platform's own (SOCKET, WSADATA, sockaddr_in, in_addr, WORD, DWORD, MAKEWORD, LOBYTE, HIBYTE,
// INVALID_SOCKET, SOCKET_ERROR, FIONBIO and the WSAE error numbers), nothing redefined.
// Included only through udp/socket_layer.h.
#include <winsock2.h>
#include <windows.h>
