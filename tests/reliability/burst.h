#pragma once
#include <cstdint>

#include "udp/socket_layer.h"

// A burst of numbered datagrams sent on loopback from a thread of the test to a Portcatch (buffer
// mode) or a Harkport (one int32 per message), evaluated on the calling thread as fast as it
// can or at a fixed rate, the way channelhost's run loop evaluates a graph.
namespace reliability {

struct BurstOptions {
    bool harkport = false;
    int count = 10000;
    // Datagrams per second the sender keeps to; 0: as fast as the platform takes them.
    double sendRate = 0;
    // Evaluations per second; 0: as fast as possible.
    double evaluationRate = 0;
    // Receive queue asked for on the channel's socket once it is bound (bytes); 0: as set up.
    int receiveQueue = 0;
    // Bytes per datagram (at least 4 for Portcatch; Harkport's are 12-byte messages).
    int datagramSize = 16;
};

struct BurstResult {
    int sent = 0;
    int arrived = 0;     // datagrams decoded, each number counted once
    int inOrder = 0;     // arrivals whose number is above every number before it
    int reordered = 0;   // arrivals below a number already seen
    int duplicates = 0;
    int lost = 0;        // sent and never arrived
    int firstLost = -1;  // the number of the first datagram lost, or -1
    std::int64_t evaluations = 0;
    int grantedQueue = 0;  // the receive queue the socket had (bytes)
    double sendSeconds = 0;
    double totalSeconds = 0;
    bool bound = false;
};

// Runs one burst. Bounded: the sender stops after `count` datagrams, the evaluation 200 ms
// after the sender is done and nothing more arrives, and everything after 30 s.
BurstResult RunBurst(const BurstOptions& options);

// The receive queue socket `s` has (bytes), as the platform reports it.
int ReceiveQueueOf(SOCKET s);

}  // namespace reliability
