/* The test's own end of the UDP traffic: sockets bound to 127.0.0.1, datagrams sent and received
 * without waiting longer than a bound. */
#pragma once

#include <stdint.h>

/* Starts and ends the program's own Windows Sockets use. Zero on success. */
int PeerStartup(void);
void PeerCleanup(void);

typedef struct Peer {
    uintptr_t handle;
    uint16_t port; /* the port it is bound to */
} Peer;

/* A socket bound to 127.0.0.1 at a port the platform chooses. Zero on success. */
int PeerOpen(Peer* peer);
void PeerClose(Peer* peer);
/* A port on 127.0.0.1 that was free a moment ago. 0 when none could be found. */
uint16_t PeerFreePort(void);
/* Sends `size` bytes to 127.0.0.1:`port`. The byte count sent, or -1. */
int PeerSend(const Peer* peer, uint16_t port, const void* bytes, int size);
/* One datagram within `milliseconds`: its byte count, or -1 when none came. */
int PeerReceive(const Peer* peer, void* bytes, int capacity, int milliseconds);
