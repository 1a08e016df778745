/*
 * Readies a receiver process and paces its loop: the command line is checked first, then the
 * signal handlers go in, the socket is bound and the loop runs until the stop flag rises. That
 * flag is the only state the handler shares with the loops. Argument and bind failures go to
 * stderr and the return value, so stdout carries just the final count.
 */
#include "bench/throughput/receiver_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "udp/udp_constants.h"

namespace throughput {

volatile std::sig_atomic_t stopRequested = 0;

namespace {

void OnStop(int) { stopRequested = 1; }

// Nanoseconds on the same clock WaitNextFrame sleeps on, so its deadlines compare directly and a
// change of the wall time moves none.
std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The rate must be above 0, as ReadReceiverArguments ensures; 60 gives 16666666 ns.
FrameClock::FrameClock(double rate) : period_(static_cast<std::int64_t>(1e9 / rate)), next_(Now()) {}

bool FrameClock::WaitNextFrame() {
    next_ += period_;
    // With a 10 ms period and a deadline of 110, waking at 115 keeps the schedule and the next
    // deadline is 120; at 125 the schedule restarts there, and the next is 135.
    if (Now() > next_ + period_) next_ = Now();
    timespec until{static_cast<time_t>(next_ / 1000000000), static_cast<long>(next_ % 1000000000)};
    while (!stopRequested) {
        // The deadline is absolute, so a sleep resumed after an unrelated signal does not grow
        // longer. The error is the return value, not errno.
        int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (result == 0) return !stopRequested;
        if (result != EINTR) return false;
    }
    return false;
}

int BindLoopback(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("socket");
        return -1;
    }
    const int queue = udp::receiveQueueBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "bind 127.0.0.1:%u: %s\n", port, std::strerror(errno));
        close(fd);
        return -1;
    }
    // O_NONBLOCK belongs to the open socket rather than the descriptor, so it also holds for a
    // dup2 copy.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        std::perror("fcntl");
        close(fd);
        return -1;
    }
    return fd;
}

namespace {
// 0 means no usable port: "9000" gives 9000, while "", "9000x" and "70000" give 0.
std::uint16_t PortArgument(const char* text) {
    char* end = nullptr;
    const unsigned long port = std::strtoul(text, &end, 10);
    return (end != text && *end == '\0' && port > 0 && port < 65536) ? static_cast<std::uint16_t>(port) : 0;
}
}  // namespace

bool ReadReceiverArguments(int argc, char** argv, const char* const (&loops)[2], const char* usage,
                           ReceiverArguments& arguments) {
    // With the program's name counted, complete pairs make argc odd; an option lacking its value
    // is refused here.
    bool known = argc % 2 == 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--port") arguments.port = PortArgument(argv[i + 1]);
        else if (name == "--loop") arguments.loop = argv[i + 1];
        else if (name == "--rate") arguments.rate = std::atof(argv[i + 1]);
        else known = false;
    }
    if (known && arguments.port != 0 && (arguments.loop == loops[0] || arguments.loop == loops[1]) &&
        arguments.rate > 0)
        return true;
    std::fprintf(stderr, "%s\n", usage);
    return false;
}

void ReportReceived(std::uint64_t count) {
    std::printf("received %llu\n", static_cast<unsigned long long>(count));
    std::fflush(stdout);
}

}  // namespace throughput
