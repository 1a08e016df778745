// How closely does channelhost replay keep a recording's spacing? Writes a recording of
// datagrams with random gaps, replays it with the built channelhost onto a loopback socket,
// and compares each datagram's kernel arrival time, counted from the first, with its recorded
// time, counted from the first:
//
//   replay_timing [--count N] [--speed X]
//
// Prints the figures as one line and exits 1 when a datagram did not arrive.
#include <arpa/inet.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "channelhost/tools/capture_file.h"

extern char** environ;

int main(int argc, char** argv) {
    int count = 2000;
    double speed = 1.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--count") count = std::max(2, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--speed") speed = std::atof(argv[i + 1]);
    }

    // The receiving end, with kernel arrival times.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int queue = 8 << 20, on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::perror("replay_timing: bind");
        return 1;
    }
    const std::string port = std::to_string(ntohs(local.sin_port));

    // A recording: gaps from 0.1 to 20 ms, some bursts of gaps of 0 to 100 µs between them (the
    // first gap an ordinary one, so that it shows how the first datagram is timed).
    char folder[] = "/tmp/replay-timing-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string file = std::string(folder) + "/r.pcap";
    std::vector<std::int64_t> recorded;
    {
        channelhost::tools::CaptureWriter writer(file);
        std::mt19937 random(1);
        std::uniform_int_distribution<std::int64_t> gap(100000, 20000000), burst(0, 100000);
        std::int64_t t = 1767323045000000000;
        for (int i = 0; i < count; ++i) {
            channelhost::tools::RecordedDatagram d;
            d.nanoseconds = t;
            d.from = d.to = channelhost::tools::SocketAddress::Numeric("0.0.0.0", 0);
            d.bytes.assign(16, 0);
            std::memcpy(d.bytes.data(), &i, sizeof i);
            writer.Write(d);
            recorded.push_back(t);
            t += (i % 50 >= 45) ? burst(random) : gap(random);
        }
    }

    const std::string speedText = std::to_string(speed);
    const char* program = CHANNELHOST_PATH;
    std::vector<const char*> arguments = {program, "replay", file.c_str(), "127.0.0.1", port.c_str(), "--speed",
                                          speedText.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, const_cast<char**>(arguments.data()), environ) != 0) {
        std::perror("replay_timing: cannot start channelhost");
        return 1;
    }

    std::vector<std::int64_t> arrived(static_cast<std::size_t>(count), -1);
    const double expectedSeconds = static_cast<double>(recorded.back() - recorded.front()) * 1e-9 / speed;
    timeval wait{static_cast<time_t>(expectedSeconds) + 5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (int got = 0; got < count; ++got) {
        std::uint8_t area[64];
        iovec part{area, sizeof area};
        alignas(cmsghdr) char control[128];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(fd, &message, 0) < 16) break;
        int number;
        std::memcpy(&number, area, sizeof number);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS && number >= 0 && number < count) {
                timespec at;
                std::memcpy(&at, CMSG_DATA(c), sizeof at);
                arrived[static_cast<std::size_t>(number)] = static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::remove(file.c_str());
    ::rmdir(folder);

    std::vector<double> errors;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (arrived[k] < 0 || arrived[0] < 0) {
            ++lost;
            continue;
        }
        const double want = static_cast<double>(recorded[k] - recorded[0]) / speed;
        errors.push_back(std::fabs(static_cast<double>(arrived[k] - arrived[0]) - want) * 1e-3);  // µs
    }
    std::sort(errors.begin(), errors.end());
    auto at = [&](double f) { return errors.empty() ? 0.0 : errors[static_cast<std::size_t>(f * static_cast<double>(errors.size() - 1))]; };
    // The first gap alone: a first send slower than the rest (a fresh socket's route look-up)
    // shortens it when the spacing is counted from when the first was due, not from when it left.
    const double firstGap = arrived[0] >= 0 && arrived[1] >= 0
                                ? (static_cast<double>(arrived[1] - arrived[0]) -
                                   static_cast<double>(recorded[1] - recorded[0]) / speed) * 1e-3
                                : 0.0;
    std::printf("datagrams %d, lost %d, speed %g, %.1f s; spacing error (us): median %.0f, 99 %% %.0f, max %.0f; "
                "first gap %+.0f; within 1 ms: %.2f %%\n",
                count, lost, speed, expectedSeconds, at(0.5), at(0.99), errors.empty() ? 0.0 : errors.back(), firstGap,
                100.0 * static_cast<double>(std::count_if(errors.begin(), errors.end(), [](double e) { return e <= 1000; })) /
                    static_cast<double>(std::max<std::size_t>(1, errors.size())));
    return lost == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
