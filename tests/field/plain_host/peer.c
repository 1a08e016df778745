/*
 * Gives the tests UDP sockets on the loopback address for exchanging datagrams with the plug-ins.
 * PeerStartup must succeed before a socket is opened, and PeerCleanup comes after the last one is
 * closed. A Peer carries its socket handle and its port in host byte order; Loopback turns such a
 * port into the address that binding and sending need.
 */
#include "peer.h"

#include <winsock2.h>

int PeerStartup(void) {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void PeerCleanup(void) { WSACleanup(); }

static struct sockaddr_in Loopback(uint16_t port) {
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return address;
}

int PeerOpen(Peer* peer) {
    /* Marked invalid first, so PeerClose does nothing on a peer whose opening failed. */
    peer->handle = (uintptr_t)INVALID_SOCKET;
    peer->port = 0;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return -1;
    struct sockaddr_in address = Loopback(0);
    int length = (int)sizeof address;
    /* Port 0 lets the platform choose, so only getsockname can tell which port was bound. */
    if (bind(s, (const struct sockaddr*)&address, (int)sizeof address) != 0 ||
        getsockname(s, (struct sockaddr*)&address, &length) != 0) {
        closesocket(s);
        return -1;
    }
    peer->handle = (uintptr_t)s;
    peer->port = ntohs(address.sin_port);
    return 0;
}

void PeerClose(Peer* peer) {
    if ((SOCKET)peer->handle != INVALID_SOCKET) closesocket((SOCKET)peer->handle);
    peer->handle = (uintptr_t)INVALID_SOCKET;
}

uint16_t PeerFreePort(void) {
    Peer probe;
    if (PeerOpen(&probe) != 0) return 0;
    uint16_t port = probe.port;
    PeerClose(&probe);
    return port;
}

int PeerSend(const Peer* peer, uint16_t port, const void* bytes, int size) {
    struct sockaddr_in address = Loopback(port);
    return sendto((SOCKET)peer->handle, (const char*)bytes, size, 0, (const struct sockaddr*)&address, (int)sizeof address);
}

int PeerReceive(const Peer* peer, void* bytes, int capacity, int milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET((SOCKET)peer->handle, &readable);
    /* 1500 ms becomes 1 s and 500000 microseconds. A timeout and a select error both give -1,
       while an empty datagram gives 0. */
    struct timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (select(0, &readable, NULL, NULL, &wait) != 1) return -1;
    return recvfrom((SOCKET)peer->handle, (char*)bytes, capacity, 0, NULL, NULL);
}
