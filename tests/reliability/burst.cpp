/*
 * Measures how many numbered UDP datagrams get through to a channel under load. RunBurst binds the
 * channel with a first evaluation, then a sender thread writes the numbers 0 to count - 1 into
 * datagrams while the calling thread evaluates the channel and reads each number back through
 * Target. Both threads pace themselves from one start time. The tallies of arrivals, order and
 * loss stay on the calling thread, and the sender's own figures are read after the join.
 */
#include "tests/reliability/burst.h"

#if defined(_WIN32)
#  include <winsock2.h>
using OptionLength = int;
#else
#  include <sys/socket.h>
using OptionLength = socklen_t;
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"

namespace reliability {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps in 50 µs steps while more than 200 µs remain, then spins, because a sleep may overrun and
// would blur the pacing. A time already past returns at once.
void WaitUntil(Clock::time_point t) {
    while (Clock::now() < t) {
        if (t - Clock::now() > std::chrono::microseconds(200)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// The channel under test with what it needs, and how to read the number of what arrived.
struct Target {
    // Exactly one of catcher and hark is set, and Channel() and Arrived() choose by whether hark
    // is null.
    std::unique_ptr<Portcatch> catcher;
    std::unique_ptr<Harkport> hark;
    host::TextChannel ip{"127.0.0.1"};
    host::ValueChannel port;
    host::ValueChannel mode;
    host::BufferChannel buffer;
    host::ValueChannel number;

    explicit Target(bool harkport) {
        port.SetFloat(testing_support::FreeUdpPort());
        Aco_FloatChannel* c;
        if (harkport) {
            hark = testing_support::MakeChannel<Harkport>();
            c = hark.get();
            host::LinkChild(*c, udp::valueSlot, &number);
        } else {
            catcher = testing_support::MakeChannel<Portcatch>();
            c = catcher.get();
            mode.SetFloat(6);
            host::LinkChild(*c, udp::decodeModeSlot, &mode);
            host::LinkChild(*c, Portcatch::bufferSlot, &buffer);
        }
        host::LinkChild(*c, udp::localIpSlot, &ip);
        host::LinkChild(*c, udp::localPortSlot, &port);
    }
    Aco_FloatChannel& Channel() { return hark ? static_cast<Aco_FloatChannel&>(*hark) : *catcher; }
    // The number carried by the datagram just decoded, or -1 when nothing arrived.
    int Arrived(float status) {
        // Harkport reports 2 for a decoded message and leaves the number in the linked value
        // channel as a float, which is exact for integers up to 2^24.
        if (hark) return status == 2.0f ? static_cast<int>(number.GetFloat()) : -1;
        // Portcatch reports the bytes received, and fewer than 4 cannot hold a number.
        if (status < 4.0f) return -1;
        std::uint32_t n;
        std::memcpy(&n, buffer.GetData(), 4);
        return static_cast<int>(n);
    }
};

}  // namespace

int ReceiveQueueOf(SOCKET s) {
    // Stays 0 if the platform refuses the query.
    int granted = 0;
    OptionLength length = sizeof granted;
    ::getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length);
    return granted;
}

BurstResult RunBurst(const BurstOptions& options) {
    BurstResult result;
    CountingSink sink;
    Target target(options.harkport);
    // The first evaluation does the set-up. Anything but 0 ends the run with bound still false, so
    // callers check that before the counters.
    if (target.Channel().GetFloat() != 0.0f) return result;
    result.bound = true;
    // The channel's own socket, which its first evaluation bound (the seamed layer tells).
    const SOCKET s = udp::seam::LastBind().socket;
    if (options.receiveQueue > 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&options.receiveQueue),
                     sizeof options.receiveQueue);
    result.grantedQueue = ReceiveQueueOf(s);

    const auto portNumber = static_cast<std::uint16_t>(target.port.GetFloat());
    std::atomic<bool> senderDone{false};
    std::atomic<int> sent{0};
    const Clock::time_point start = Clock::now();
    std::thread sender([&] {
        testing_support::UdpPeer peer;
        // The Harkport message is laid out once: "/n" padded to 4 bytes, ",i" padded to 4, then
        // the integer at offset 8, which the loop overwrites.
        Bytes datagram = options.harkport ? Message("/n", "i", {OscInt(0)})
                                          : Bytes(static_cast<std::size_t>(std::max(4, options.datagramSize)), 0);
        for (int i = 0; i < options.count; ++i) {
            // Due times count from start, not from the previous send, so a late sender catches up:
            // at 1000 per second, datagram 500 is due at 0.5 s.
            if (options.sendRate > 0) WaitUntil(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / options.sendRate)));
            if (options.harkport) {
                Bytes n = OscInt(i);
                std::memcpy(datagram.data() + 8, n.data(), 4);
            } else {
                // Portcatch hands the bytes on as they are, so host byte order serves here,
                // matching the memcpy in Arrived().
                const auto u = static_cast<std::uint32_t>(i);
                std::memcpy(datagram.data(), &u, 4);
            }
            if (peer.SendTo(portNumber, datagram)) sent.fetch_add(1);
        }
        // Written before senderDone is set and read by the caller after the join, so it needs no
        // lock.
        result.sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        senderDone.store(true);
    });

    std::vector<bool> seen(static_cast<std::size_t>(options.count), false);
    int highest = -1;
    Clock::time_point lastArrival = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    for (std::int64_t k = 0;; ++k) {
        if (options.evaluationRate > 0)
            WaitUntil(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(k / options.evaluationRate)));
        const int n = target.Arrived(target.Channel().GetFloat());
        ++result.evaluations;
        const Clock::time_point now = Clock::now();
        // The range check also guards the index into seen.
        if (n >= 0 && n < options.count) {
            lastArrival = now;
            if (seen[static_cast<std::size_t>(n)]) {
                ++result.duplicates;
            } else {
                seen[static_cast<std::size_t>(n)] = true;
                ++result.arrived;
                // Numbers arriving as 0, 2, 1, 2 give inOrder 2, reordered 1 and duplicates 1,
                // with highest ending at 2.
                if (n > highest) {
                    ++result.inOrder;
                    highest = n;
                } else {
                    ++result.reordered;
                }
            }
        }
        if (now > deadline) break;
        // Both conditions are needed: a slowly paced sender may leave gaps over 200 ms, and queued
        // datagrams may still be draining after it ends.
        if (senderDone.load() && now - lastArrival > std::chrono::milliseconds(200)) break;
    }
    sender.join();
    result.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.sent = sent.load();
    for (int i = 0; i < options.count; ++i) {
        if (!seen[static_cast<std::size_t>(i)] && result.firstLost < 0) result.firstLost = i;
    }
    result.lost = options.count - result.arrived;
    return result;
}

}  // namespace reliability
