// Relays measured end to end: the driver sends to a relay, and this program counts what reaches
// each of the relay's destinations. Two modes:
//
//   throughput_relay --port N --outputs K -- RELAY [ARGS...]
//       binds K destination sockets on 127.0.0.1 (the readers' queue each), starts RELAY with
//       @IN@ in its arguments replaced by N and @OUT1@, @OUT2@, ... by the destinations' ports,
//       counts what every destination takes (each drained as fast as it comes), and on SIGTERM
//       or SIGINT stops the relay, takes what is still on its way and prints "received M", M
//       being what the destination that took least took: a relay to several destinations is
//       lossless only when each got everything.
//   throughput_relay --bare --port N --to PORT [--to PORT ...]
//       the bare relay: recvmmsg 64 datagrams at a time, sendmmsg them to each destination.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/throughput/receiver_loop.h"

extern char** environ;

namespace {

constexpr unsigned batch = 64;
constexpr std::size_t area = 2048;

struct Batch {
    char areas[batch][area];
    iovec pieces[batch];
    mmsghdr headers[batch];
    Batch() {
        std::memset(headers, 0, sizeof headers);
        for (unsigned i = 0; i < batch; ++i) {
            pieces[i] = {areas[i], area};
            headers[i].msg_hdr.msg_iov = &pieces[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
    }
};

std::uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// Takes every datagram waiting on fd; how many.
std::uint64_t Drain(int fd, Batch& b) {
    std::uint64_t taken = 0;
    for (;;) {
        const int got = recvmmsg(fd, b.headers, batch, MSG_DONTWAIT, nullptr);
        if (got <= 0) return taken;
        taken += static_cast<unsigned>(got);
    }
}

int Bare(std::uint16_t port, const std::vector<std::uint16_t>& to) {
    const int in = throughput::BindLoopback(port);
    if (in < 0) return 1;
    // The queue channelhost forward asks for, so that both wait on the same.
    const int queue = 8 * 1024 * 1024;
    setsockopt(in, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue);
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<sockaddr_in> destinations;
    for (std::uint16_t p : to) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        destinations.push_back(a);
    }
    static Batch b;
    mmsghdr sends[batch];
    while (!throughput::stopRequested) {
        pollfd waiting{in, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0) continue;
        const int got = recvmmsg(in, b.headers, batch, MSG_DONTWAIT, nullptr);
        if (got <= 0) continue;
        for (sockaddr_in& d : destinations) {
            for (int i = 0; i < got; ++i) {
                sends[i] = mmsghdr{};
                sends[i].msg_hdr.msg_name = &d;
                sends[i].msg_hdr.msg_namelen = sizeof d;
                sends[i].msg_hdr.msg_iov = &b.pieces[i];
                sends[i].msg_hdr.msg_iovlen = 1;
                b.pieces[i].iov_len = b.headers[i].msg_len;
            }
            for (int done = 0; done < got;) {
                const int n = sendmmsg(out, sends + done, static_cast<unsigned>(got - done), 0);
                if (n <= 0) break;
                done += n;
            }
            for (int i = 0; i < got; ++i) b.pieces[i].iov_len = area;
        }
    }
    return 0;
}

int Measure(std::uint16_t port, int outputs, std::vector<std::string> relay) {
    std::vector<int> sockets;
    for (int i = 0; i < outputs; ++i) {
        const int fd = throughput::BindLoopback(0);
        if (fd < 0) return 1;
        sockets.push_back(fd);
    }
    for (std::string& a : relay) {
        for (std::size_t at; (at = a.find("@IN@")) != std::string::npos;) a.replace(at, 4, std::to_string(port));
        for (int i = 0; i < outputs; ++i) {
            const std::string mark = "@OUT" + std::to_string(i + 1) + "@";
            for (std::size_t at; (at = a.find(mark)) != std::string::npos;)
                a.replace(at, mark.size(), std::to_string(BoundPort(sockets[static_cast<std::size_t>(i)])));
        }
    }
    std::vector<std::atomic<std::uint64_t>> counts(static_cast<std::size_t>(outputs));
    std::atomic<bool> done{false};
    std::vector<std::thread> drains;
    for (int i = 0; i < outputs; ++i)
        drains.emplace_back([&, i] {
            Batch b;
            const int fd = sockets[static_cast<std::size_t>(i)];
            while (!done) {
                pollfd waiting{fd, POLLIN, 0};
                if (poll(&waiting, 1, 50) > 0) counts[static_cast<std::size_t>(i)] += Drain(fd, b);
            }
            counts[static_cast<std::size_t>(i)] += Drain(fd, b);
        });
    std::vector<char*> argv;
    for (std::string& a : relay) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "throughput_relay: cannot start %s\n", argv[0]);
        done = true;
        for (auto& t : drains) t.join();
        return 1;
    }
    while (!throughput::stopRequested) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "throughput_relay: %s ended by itself\n", argv[0]);
            child = -1;
            break;
        }
        usleep(20000);
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    // What the relay sent before it ended is in the destinations' queues by now.
    usleep(100000);
    done = true;
    for (auto& t : drains) t.join();
    std::uint64_t least = counts[0];
    for (const auto& c : counts) least = std::min<std::uint64_t>(least, c);
    throughput::ReportReceived(least);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: throughput_relay --port N --outputs K -- RELAY [ARGS...]\n"
        "       throughput_relay --bare --port N --to PORT [--to PORT ...]\n";
    std::uint16_t port = 0;
    int outputs = 0;
    bool bare = false;
    std::vector<std::uint16_t> to;
    std::vector<std::string> relay;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            relay.assign(argv + i + 1, argv + argc);
            break;
        }
        if (a == "--bare") {
            bare = true;
            continue;
        }
        if (i + 1 >= argc) break;
        const int value = std::atoi(argv[++i]);
        if (a == "--port") port = static_cast<std::uint16_t>(value);
        else if (a == "--outputs") outputs = value;
        else if (a == "--to") to.push_back(static_cast<std::uint16_t>(value));
    }
    throughput::StopOnSignals();
    if (bare && port > 0 && !to.empty()) return Bare(port, to);
    if (!bare && port > 0 && outputs > 0 && !relay.empty()) return Measure(port, outputs, relay);
    std::fputs(usage, stderr);
    return 2;
}
