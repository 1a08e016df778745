// liblo's server receiving the throughput run's messages, a handler for "/pos" with three floats
// counting them and reading their arguments. Two loops:
//
//   throughput_liblo --port N --loop frames [--rate 60]   at each frame, lo_server_recv_noblock
//                                                         with no wait until nothing is left
//   throughput_liblo --port N --loop server               liblo's own server loop: wait in
//                                                         lo_server_recv_noblock for each message
//
// liblo binds its servers to every interface; the server here reads from a socket of ours bound
// to 127.0.0.1 with the readers' receive queue instead, put in the place of its own. Runs until
// SIGTERM or SIGINT, then prints "received N".
#include <lo/lo.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/throughput/receiver_loop.h"

namespace {

struct Taken {
    std::uint64_t count = 0;
    float sum = 0;
};

int OnPosition(const char*, const char*, lo_arg** argv, int, lo_message, void* user) {
    auto& taken = *static_cast<Taken*>(user);
    ++taken.count;
    taken.sum += argv[0]->f + argv[1]->f + argv[2]->f;
    return 0;
}

void OnError(int number, const char* message, const char* where) {
    std::fprintf(stderr, "liblo error %d: %s (%s)\n", number, message ? message : "", where ? where : "");
}

}  // namespace

int main(int argc, char** argv) {
    throughput::ReceiverArguments arguments;
    if (!throughput::ReadReceiverArguments(argc, argv, {"frames", "server"},
                                           "usage: throughput_liblo --port N --loop frames|server [--rate 60]", arguments))
        return 2;
    const std::uint16_t port = arguments.port;
    const std::string& loop = arguments.loop;
    const double rate = arguments.rate;
    throughput::StopOnSignals();
    lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, OnError);
    if (!server) return 1;
    const int ours = throughput::BindLoopback(port);
    if (ours < 0 || dup2(ours, lo_server_get_socket_fd(server)) < 0) {
        std::perror("dup2");
        return 1;
    }
    close(ours);
    Taken taken;
    lo_server_add_method(server, "/pos", "fff", OnPosition, &taken);

    if (loop == "frames") {
        throughput::FrameClock clock(rate);
        do {
            while (lo_server_recv_noblock(server, 0) > 0) {
            }
        } while (clock.WaitNextFrame());
    } else {
        // The wait returns early on a message or a signal; the bound only keeps a stop prompt.
        while (!throughput::stopRequested) lo_server_recv_noblock(server, 100);
    }
    lo_server_free(server);
    throughput::ReportReceived(taken.count);
    std::fprintf(stderr, "checksum %g\n", static_cast<double>(taken.sum));
    return 0;
}
