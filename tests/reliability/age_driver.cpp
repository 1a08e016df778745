// How old is what a graph sees? A sender on its own thread stamps each datagram with the moment
// it sends it; a Portcatch graph evaluated at a frame rate hands each datagram to a processing
// channel that measures its age. One run per invocation, so that runs side by side share
// nothing (the host's render count is one per process):
//
//   age_driver --rate 1000 --queue default|endpoint --take one|drained
//              [--seconds 30] [--frame-rate 60] [--burst N] [--samples FILE.tsv]
//              [--oversized-rate N | --oversized-burst N]
//
// --queue default: the receive queue a fresh socket has; endpoint: what the endpoint asks for.
// --take one: the graph evaluates "If(catch, measure)" once a frame; drained: under a Drain that
// goes on while Portcatch writes the sender port, as the examples wire it.
// --burst N: instead of a paced sender, N datagrams as fast as the system takes them, once,
// half a frame after the start (the rate column then reads "burst N").
// --oversized-rate N, --oversized-burst N: a second sender of junk, datagrams of 1519 bytes that
// the reader drops: N a second for the whole run, or N at once a frame after the start.
// Prints one tab-separated line of figures (`age_driver --header` names the columns) and, with --samples, writes
// "seconds since start <tab> age in milliseconds" for every datagram handed on. Exits 1 when its
// books do not close (sent = handed on + still waiting + lost, none of them negative).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/if.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "osc/wire_format.h"
#include "tests/reliability/burst.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"
#include "tests/support/udp_peer.h"
#include "udp/portcatch.h"
#include "tests/support/socket_seam.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* header =
    "take\tqueue\trate\tqueue_bytes\tsent\thanded_on\tstill_waiting\tlost\tage_median_ms\tage_p95_ms\tage_max_ms"
    "\tage_last_second_ms";

struct Options {
    double rate = 60;
    bool endpointQueue = true;
    bool drained = false;
    double seconds = 30;
    double frameRate = 60;
    int burst = 0;
    std::string samples;
    double oversizedRate = 0;
    int oversizedBurst = 0;
};

struct Sample {
    double at;   // seconds since the run began
    double age;  // milliseconds from sending to being handed on
};

std::int64_t Nanoseconds(Clock::time_point t, Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t - start).count();
}

// The processing channel: reads "/age ,ih NUMBER SENT" from the packet Buffer and notes how old
// it is now. A message that is not one of ours is counted apart.
class Measure : public A3d_Channel {
public:
    Measure(A3d_BufferChannel& packet, Clock::time_point start, std::size_t expected)
        : packet_(packet), start_(start) {
        samples.reserve(expected);
    }
    void CallChannel() noexcept override {
        const std::int64_t now = Nanoseconds(Clock::now(), start_);
        const std::uint8_t* p = packet_.GetData();
        if (packet_.GetSize() != static_cast<std::int32_t>(datagramSize) || std::memcmp(p, prefix, sizeof prefix) != 0) {
            ++foreign;
            return;
        }
        const auto sent = static_cast<std::int64_t>(oscwire::ReadBig64(p + sizeof prefix + 4));
        samples.push_back({static_cast<double>(now) * 1e-9, static_cast<double>(now - sent) * 1e-6});
    }

    static constexpr std::uint8_t prefix[8 + 4] = {'/', 'a', 'g', 'e', 0, 0, 0, 0, ',', 'i', 'h', 0};
    static constexpr std::size_t datagramSize = sizeof prefix + 4 + 8;
    std::vector<Sample> samples;
    int foreign = 0;

private:
    A3d_BufferChannel& packet_;
    Clock::time_point start_;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::size_t k = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--rate") {
            o.rate = std::stod(value);
        } else if (name == "--queue" && (value == "default" || value == "endpoint")) {
            o.endpointQueue = value == "endpoint";
        } else if (name == "--take" && (value == "one" || value == "drained")) {
            o.drained = value == "drained";
        } else if (name == "--seconds") {
            o.seconds = std::stod(value);
        } else if (name == "--frame-rate") {
            o.frameRate = std::stod(value);
        } else if (name == "--burst") {
            o.burst = std::stoi(value);
        } else if (name == "--samples") {
            o.samples = value;
        } else if (name == "--oversized-rate") {
            o.oversizedRate = std::stod(value);
        } else if (name == "--oversized-burst") {
            o.oversizedBurst = std::stoi(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && o.rate > 0 && o.seconds > 0 && o.frameRate > 0 && o.oversizedRate >= 0 &&
           o.oversizedBurst >= 0 && !(o.oversizedRate > 0 && o.oversizedBurst > 0);
}

// The queue a socket has when nothing asks, read from a fresh one. Linux doubles what is asked
// for and reports the doubled size, so asking for half of it gives a socket the same again.
int FreshSocketQueue() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int size = reliability::ReceiveQueueOf(fd);
    ::close(fd);
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--header") {
        std::printf("%s\n", header);
        return 0;
    }
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: age_driver --rate N --queue default|endpoint --take one|drained "
                             "[--seconds S] [--frame-rate N] [--samples FILE]\n");
        return 2;
    }
    reliability::CountingSink quiet;

    // The graph: Portcatch (buffer mode) -> If (> 0) -> Measure, under a Drain when drained.
    host::TextChannel ip("127.0.0.1");
    host::ValueChannel port(testing_support::FreeUdpPort());
    host::ValueChannel mode(6);
    host::BufferChannel packet;
    host::ValueChannel senderPort;
    auto catcher = testing_support::MakeChannel<Portcatch>();
    host::LinkChild(*catcher, 0, &ip);
    host::LinkChild(*catcher, 1, &port);
    host::LinkChild(*catcher, 2, &mode);
    host::LinkChild(*catcher, 7, &packet);
    host::LinkChild(*catcher, udp::senderPortSlot, &senderPort);
    const Clock::time_point start = Clock::now();
    Measure measure(packet, start, static_cast<std::size_t>(std::max(o.rate * o.seconds, static_cast<double>(o.burst))) + 16);
    // "> 0": a datagram arrived; a failure (-10040 for one too large) hands nothing on.
    channelhost::If handle{channelhost::Condition{channelhost::Condition::Op::Above, 0.0f}};
    host::LinkChild(handle, channelhost::If::conditionSlot, catcher.get());
    host::LinkChild(handle, channelhost::If::thenSlot, &measure);
    channelhost::Drain drain;
    host::LinkChild(drain, channelhost::Drain::bodySlot, &handle);
    host::LinkChild(drain, channelhost::Drain::arrivalSlot, &senderPort);
    Aco_FloatChannel& frame = o.drained ? static_cast<Aco_FloatChannel&>(drain) : handle;

    // The first evaluation binds the socket; then the queue is set as asked.
    host::AdvanceRenderCount();
    if (frame.GetFloat() != 0.0f) {
        std::fprintf(stderr, "age_driver: Portcatch did not bind port %g\n", port.GetFloat());
        return 1;
    }
    const SOCKET s = udp::seam::NewestSocket();
    if (!o.endpointQueue) {
        const int ask = FreshSocketQueue() / 2;
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &ask, sizeof ask);
    }
    const int queueBytes = reliability::ReceiveQueueOf(s);

    const auto portNumber = static_cast<std::uint16_t>(port.GetFloat());
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    const Clock::time_point end = start + duration;
    // A sender and a graph keep to clocks of their own: the sender starts half a frame after a
    // frame, not in step with the frames, so that a sender at the frame rate does not always
    // send just after a frame has looked.
    const double phase = 0.5 / o.frameRate;
    std::atomic<std::int64_t> sent{0};
    std::thread sender([&] {
        testing_support::UdpPeer peer;
        std::uint8_t datagram[Measure::datagramSize] = {};
        std::memcpy(datagram, Measure::prefix, sizeof Measure::prefix);
        for (std::int64_t i = 0; o.burst == 0 || i < o.burst; ++i) {
            const Clock::time_point due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                      phase + (o.burst > 0 ? 0.0 : static_cast<double>(i) / o.rate)));
            if (due >= end) break;
            if (o.burst == 0 || i == 0) std::this_thread::sleep_until(due);
            const std::uint32_t number = __builtin_bswap32(static_cast<std::uint32_t>(i));
            const std::uint64_t stamp = __builtin_bswap64(static_cast<std::uint64_t>(Nanoseconds(Clock::now(), start)));
            std::memcpy(datagram + 12, &number, 4);
            std::memcpy(datagram + 16, &stamp, 8);
            if (peer.SendTo(portNumber, datagram, sizeof datagram)) sent.fetch_add(1);
        }
    });
    // The junk: as many datagrams too large for the reader as asked, from a sender of its own.
    std::atomic<std::int64_t> junkSent{0};
    std::thread junk([&] {
        if (o.oversizedRate <= 0 && o.oversizedBurst <= 0) return;
        testing_support::UdpPeer peer;
        const std::vector<std::uint8_t> oversized(udp::receiveAreaSize + 1, '/');
        const bool burst = o.oversizedBurst > 0;
        for (std::int64_t i = 0; !burst || i < o.oversizedBurst; ++i) {
            const Clock::time_point due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                      1.0 / o.frameRate + (burst ? 0.0 : static_cast<double>(i) / o.oversizedRate)));
            if (due >= end) break;
            if (!burst || i == 0) std::this_thread::sleep_until(due);
            if (peer.SendTo(portNumber, oversized)) junkSent.fetch_add(1);
        }
    });

    // Frames at the frame rate, on an absolute schedule, until the sender's time is up.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.frameRate));
    for (Clock::time_point next = start; next < end; next += period) {
        std::this_thread::sleep_until(next);
        host::AdvanceRenderCount();
        frame.GetFloat();
    }
    sender.join();
    junk.join();

    // What still waits in the queue is neither handed on nor lost: take it, without measuring.
    const std::size_t handedOn = measure.samples.size();
    std::int64_t stillWaiting = 0;
    for (;;) {
        host::AdvanceRenderCount();
        const float got = catcher->GetFloat();
        if (got == -static_cast<float>(WSAEMSGSIZE)) continue;  // junk still waiting
        if (got <= 0.0f) break;
        ++stillWaiting;
    }
    const std::int64_t lost = sent.load() - static_cast<std::int64_t>(handedOn) - stillWaiting;

    std::vector<double> ages;
    std::vector<double> lastSecond;
    for (const Sample& x : measure.samples) {
        ages.push_back(x.age);
        if (x.at >= o.seconds - 1.0) lastSecond.push_back(x.age);
    }
    std::string rate = o.burst > 0 ? "burst " + std::to_string(o.burst) : std::to_string(static_cast<long long>(o.rate));
    if (o.oversizedRate > 0) rate += " + " + std::to_string(static_cast<long long>(o.oversizedRate)) + " oversized/s";
    if (o.oversizedBurst > 0) rate += " + burst " + std::to_string(o.oversizedBurst) + " oversized";
    // No datagram handed on in the last second (a burst long over): "-".
    char last[32] = "-";
    if (!lastSecond.empty()) std::snprintf(last, sizeof last, "%.1f", Percentile(lastSecond, 0.5));
    std::printf("%s\t%s\t%s\t%d\t%lld\t%zu\t%lld\t%lld\t%.1f\t%.1f\t%.1f\t%s\n", o.drained ? "drained" : "one",
                o.endpointQueue ? "endpoint" : "default", rate.c_str(), queueBytes, static_cast<long long>(sent.load()),
                handedOn, static_cast<long long>(stillWaiting), static_cast<long long>(lost), Percentile(ages, 0.5),
                Percentile(ages, 0.95), ages.empty() ? 0.0 : *std::max_element(ages.begin(), ages.end()),
                last);

    if (!o.samples.empty()) {
        std::FILE* f = std::fopen(o.samples.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "age_driver: cannot write %s\n", o.samples.c_str());
            return 1;
        }
        for (const Sample& x : measure.samples) std::fprintf(f, "%.4f\t%.3f\n", x.at, x.age);
        std::fclose(f);
    }
    if (lost < 0 || handedOn == 0 || measure.foreign != 0) {
        std::fprintf(stderr, "age_driver: the books do not close: sent %lld, handed on %zu, waiting %lld, foreign %d\n",
                     static_cast<long long>(sent.load()), handedOn, static_cast<long long>(stillWaiting), measure.foreign);
        return 1;
    }
    return 0;
}
