// The floor of a frame loop that reads a UDP port: at each frame, take every datagram waiting
// with the bare system call, the sender's address with each as a reader channel takes it, and
// count them; then sleep to the next frame. Nothing is decoded.
//
//   throughput_bare --port N --loop recvfrom|recvmmsg [--rate 60]
//
// recvfrom takes one datagram a call, as the reader channels do; recvmmsg up to 64 a call.
// Runs until SIGTERM or SIGINT, then prints "received N".
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/throughput/receiver_loop.h"
#include "udp/udp_constants.h"

namespace {

constexpr unsigned batch = 64;

struct Batch {
    char areas[batch][udp::receiveAreaSize];
    sockaddr_in senders[batch];
    iovec pieces[batch];
    mmsghdr headers[batch];

    Batch() {
        std::memset(headers, 0, sizeof headers);
        for (unsigned i = 0; i < batch; ++i) {
            pieces[i] = {areas[i], sizeof areas[i]};
            headers[i].msg_hdr.msg_iov = &pieces[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
    }
    void Rearm() {
        for (unsigned i = 0; i < batch; ++i) {
            headers[i].msg_hdr.msg_name = &senders[i];
            headers[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
    }
};

std::uint64_t DrainOneByOne(int fd) {
    static char area[udp::receiveAreaSize];
    std::uint64_t taken = 0;
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        if (recvfrom(fd, area, sizeof area, 0, reinterpret_cast<sockaddr*>(&sender), &length) < 0) return taken;
        ++taken;
    }
}

std::uint64_t DrainInBatches(int fd, Batch& b) {
    std::uint64_t taken = 0;
    for (;;) {
        b.Rearm();
        const int got = recvmmsg(fd, b.headers, batch, MSG_DONTWAIT, nullptr);
        if (got <= 0) return taken;
        taken += static_cast<unsigned>(got);
        if (static_cast<unsigned>(got) < batch) return taken;
    }
}

}  // namespace

int main(int argc, char** argv) {
    throughput::ReceiverArguments arguments;
    if (!throughput::ReadReceiverArguments(argc, argv, {"recvfrom", "recvmmsg"},
                                           "usage: throughput_bare --port N --loop recvfrom|recvmmsg [--rate 60]", arguments))
        return 2;
    const std::uint16_t port = arguments.port;
    const std::string& loop = arguments.loop;
    const double rate = arguments.rate;
    throughput::StopOnSignals();
    const int fd = throughput::BindLoopback(port);
    if (fd < 0) return 1;
    static Batch batches;
    const bool oneByOne = loop == "recvfrom";
    std::uint64_t count = 0;
    throughput::FrameClock clock(rate);
    do {
        count += oneByOne ? DrainOneByOne(fd) : DrainInBatches(fd, batches);
    } while (clock.WaitNextFrame());
    close(fd);
    throughput::ReportReceived(count);
    return 0;
}
