// Polling, receiving and sending UDP datagrams on 127.0.0.1: Portcatch, Harkport and Portfling
// through the host layer, beside the bare socket calls that an evaluation of each must make.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_count.h"
#include "bench/support/host_setup.h"
#include "bench/support/loopback.h"
#include "bench/support/osc_samples.h"
#include "tests/support/udp_peer.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/socket_layer.h"
#include "udp/udp_constants.h"

namespace {

// Datagrams queued (or sent) between two stops of the clock. The receive queue of a socket
// holds many more 28-byte datagrams than this.
constexpr int batch = 64;

// The 28-byte datagram: the message /pos ,fff 1.0 2.0 0.5.
const bench::OscSample& Datagram() { return bench::Pos3f(); }

// Runs `receiveOne` once per iteration with one datagram waiting for it: every `batch`
// iterations the sender queues the next datagrams while the clock stands. A receive that finds
// nothing (a datagram still on its way) is counted as a miss.
template <typename Receive>
void RunReceives(benchmark::State& state, std::uint16_t port, Receive receiveOne) {
    bench::UdpSocket sender;
    const auto& bytes = Datagram().bytes;
    int queued = 0;
    std::int64_t misses = 0;
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        if (queued == 0) {
            state.PauseTiming();
            for (int i = 0; i < batch; ++i) sender.SendTo(port, bytes.data(), bytes.size());
            queued = batch;
            state.ResumeTiming();
        }
        if (!receiveOne()) ++misses;
        --queued;
    }
    allocations.Report(state);
    if (misses > 0) state.counters["misses"] = static_cast<double>(misses);
}

// Runs `sendOne` once per iteration towards `sink`, which is emptied every `batch` iterations
// while the clock stands, so that every datagram is delivered rather than dropped.
template <typename Send>
void RunSends(benchmark::State& state, bench::UdpSocket& sink, Send sendOne) {
    int sent = 0;
    std::int64_t failures = 0;
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        if (!sendOne()) ++failures;
        if (++sent == batch) {
            state.PauseTiming();
            sink.Drain();
            sent = 0;
            state.ResumeTiming();
        }
    }
    allocations.Report(state);
    if (failures > 0) bench::Fail(state, std::to_string(failures) + " sends failed");
}

// ---- the bare calls ----

ssize_t ReceiveBare(int fd, char (&area)[1518], sockaddr_in& sender) {
    socklen_t length = sizeof sender;
    return recvfrom(fd, area, sizeof area, 0, reinterpret_cast<sockaddr*>(&sender), &length);
}

void IdleRecvfrom(benchmark::State& state) {
    bench::UdpSocket receiver;
    if (!receiver.BindNonBlocking(0)) return bench::Fail(state, "no socket bound to 127.0.0.1");
    char area[1518];
    sockaddr_in sender{};
    if (ReceiveBare(receiver.Fd(), area, sender) != -1 || errno != EWOULDBLOCK)
        return bench::Fail(state, "recvfrom found a datagram on a fresh socket");
    const int fd = receiver.Fd();
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(ReceiveBare(fd, area, sender));
    allocations.Report(state);
}

void ReceiveRecvfrom(benchmark::State& state) {
    bench::UdpSocket receiver;
    if (!receiver.BindNonBlocking(0)) return bench::Fail(state, "no socket bound to 127.0.0.1");
    char area[1518];
    sockaddr_in sender{};
    const int fd = receiver.Fd();
    RunReceives(state, receiver.LocalPort(), [&] {
        ssize_t n = ReceiveBare(fd, area, sender);
        benchmark::DoNotOptimize(area);
        return n == 28;
    });
}

// ---- the socket layer the readers are built on ----

// A socket of the layer, started up, bound to 127.0.0.1 on a free port and non-blocking, as a
// reader's first evaluation leaves it.
class LayerSocket {
public:
    LayerSocket() {
        WSADATA data;
        if (udp::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
        started_ = true;
        s_ = udp::socket(AF_INET, SOCK_DGRAM, 0);
        if (s_ == INVALID_SOCKET) return;
        sockaddr_in local = bench::LoopbackAddress(0);
        unsigned long nonBlocking = 1;
        if (udp::bind(s_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR ||
            udp::ioctlsocket(s_, FIONBIO, &nonBlocking) != 0)
            return;
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (getsockname(static_cast<int>(s_), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return;
        port_ = ntohs(bound.sin_port);
    }
    ~LayerSocket() {
        if (s_ != INVALID_SOCKET) udp::closesocket(s_);
        if (started_) udp::WSACleanup();
    }
    LayerSocket(const LayerSocket&) = delete;
    LayerSocket& operator=(const LayerSocket&) = delete;

    bool Ready() const { return port_ != 0; }
    std::uint16_t Port() const { return port_; }
    // One receive as a reader makes it: the datagram's size, or the negated error when it failed.
    int Receive(std::uint8_t (&area)[udp::receiveAreaSize], sockaddr_in& sender) {
        std::int32_t length = sizeof sender;
        int received = udp::recvfrom(s_, reinterpret_cast<char*>(area), sizeof area, 0,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
        return received == SOCKET_ERROR ? -udp::WSAGetLastError() : received;
    }

private:
    bool started_ = false;
    SOCKET s_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

void IdleSocketLayer(benchmark::State& state) {
    LayerSocket layer;
    if (!layer.Ready()) return bench::Fail(state, "the socket layer bound no socket to 127.0.0.1");
    std::uint8_t area[udp::receiveAreaSize];
    sockaddr_in sender{};
    if (layer.Receive(area, sender) != -WSAEWOULDBLOCK) return bench::Fail(state, "a datagram on a fresh socket");
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(layer.Receive(area, sender));
    allocations.Report(state);
}

void ReceiveSocketLayer(benchmark::State& state) {
    LayerSocket layer;
    if (!layer.Ready()) return bench::Fail(state, "the socket layer bound no socket to 127.0.0.1");
    std::uint8_t area[udp::receiveAreaSize];
    sockaddr_in sender{};
    RunReceives(state, layer.Port(), [&] {
        int n = layer.Receive(area, sender);
        benchmark::DoNotOptimize(area);
        return n == 28;
    });
}

bool SendBare(int fd, const void* data, std::size_t size, const sockaddr_in& to) {
    return sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(size);
}

void SendSocketSendtoClose(benchmark::State& state) {
    bench::UdpSocket sink;
    if (!sink.BindNonBlocking(0)) return bench::Fail(state, "no socket bound to 127.0.0.1");
    const sockaddr_in to = bench::LoopbackAddress(sink.LocalPort());
    const auto& bytes = Datagram().bytes;
    RunSends(state, sink, [&] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        bool sent = SendBare(fd, bytes.data(), bytes.size(), to);
        close(fd);
        return sent;
    });
}

void SendSendtoKept(benchmark::State& state) {
    bench::UdpSocket sink;
    bench::UdpSocket sender;
    if (!sink.BindNonBlocking(0) || !sender.Valid()) return bench::Fail(state, "no socket bound to 127.0.0.1");
    const sockaddr_in to = bench::LoopbackAddress(sink.LocalPort());
    const auto& bytes = Datagram().bytes;
    const int fd = sender.Fd();
    RunSends(state, sink, [&] { return SendBare(fd, bytes.data(), bytes.size(), to); });
}

// ---- the channels ----


// A receiving channel set up as a graph would: bound to 127.0.0.1 and a free port by its
// first evaluation, which finds nothing waiting.
struct ReceiverRig {
    bench::Children children;
    bench::ChannelPtr channel;
    Aco_FloatChannel* receiver = nullptr;
    std::uint16_t port = 0;

    std::string Build(const char* typeName, float decodeMode) {
        std::string error;
        channel = bench::CreatePlugin(typeName, &error);
        if (!channel) return error;
        receiver = A3d_As<Aco_FloatChannel>(channel.get());
        port = testing_support::FreeUdpPort();
        if (!receiver || port == 0) return "no free port";
        // Slots 0 to 2 are the same in both readers: local IP, local port, decode mode.
        if (!bench::Link(*channel, udp::localIpSlot, children.Text("127.0.0.1")) ||
            !bench::Link(*channel, udp::localPortSlot, children.Value(static_cast<float>(port))) ||
            !bench::Link(*channel, udp::decodeModeSlot, children.Value(decodeMode)))
            return std::string("the host refused a ") + typeName + " child";
        return "";
    }

    // The first evaluation binds (a new Build gives a new channel); it and the next find
    // nothing and write no line after the set-up.
    std::string SetUp() {
        float status = receiver->GetFloat();
        if (status != 0.0f)
            return "set-up returned " + std::to_string(status) + " (" + bench::LastSinkLine() + ")";
        std::int64_t lines = bench::SinkLinesWritten();
        status = receiver->GetFloat();
        if (status != 0.0f || bench::SinkLinesWritten() != lines)
            return "an idle evaluation returned " + std::to_string(status) + " or wrote " + bench::LastSinkLine();
        return "";
    }
};

// Portcatch in decode mode 6 hands each datagram whole to its Buffer child (slot 7), the same
// bytes the bare recvfrom leaves in its area.
std::string BuildPortcatch(ReceiverRig& rig, A3d_BufferChannel*& output) {
    std::string error = rig.Build("Portcatch", 6.0f);
    if (!error.empty()) return error;
    output = rig.children.Buffer();
    if (!bench::Link(*rig.channel, Portcatch::bufferSlot, output)) return "the host refused the Portcatch Buffer";
    return rig.SetUp();
}

// Harkport in decode mode 0 reads /pos ,fff into its address child (slot 7) and its vector
// child (slot 5).
std::string BuildHarkport(ReceiverRig& rig, A3d_TextChannel*& address, A3d_VectorChannel*& vector) {
    std::string error = rig.Build("Harkport", 0.0f);
    if (!error.empty()) return error;
    address = rig.children.Text(nullptr);
    vector = rig.children.Vector();
    if (!bench::Link(*rig.channel, udp::vectorSlot, vector) || !bench::Link(*rig.channel, Harkport::addressSlot, address))
        return "the host refused a Harkport output child";
    return rig.SetUp();
}

void IdleChannel(benchmark::State& state, ReceiverRig& rig) {
    Aco_FloatChannel* receiver = rig.receiver;
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(receiver->GetFloat());
    allocations.Report(state);
}

void IdlePortcatch(benchmark::State& state) {
    ReceiverRig rig;
    A3d_BufferChannel* output = nullptr;
    std::string error = BuildPortcatch(rig, output);
    if (!error.empty()) return bench::Fail(state, "Portcatch: " + error);
    IdleChannel(state, rig);
}

void IdleHarkport(benchmark::State& state) {
    ReceiverRig rig;
    A3d_TextChannel* address = nullptr;
    A3d_VectorChannel* vector = nullptr;
    std::string error = BuildHarkport(rig, address, vector);
    if (!error.empty()) return bench::Fail(state, "Harkport: " + error);
    IdleChannel(state, rig);
}

void ReceivePortcatch(benchmark::State& state) {
    ReceiverRig rig;
    A3d_BufferChannel* output = nullptr;
    std::string error = BuildPortcatch(rig, output);
    if (!error.empty()) return bench::Fail(state, "Portcatch: " + error);
    const auto& bytes = Datagram().bytes;
    {
        bench::UdpSocket sender;
        sender.SendTo(rig.port, bytes.data(), bytes.size());
        float status = rig.receiver->GetFloat();
        if (status != 28.0f || output->GetSize() != 28 || std::memcmp(output->GetData(), bytes.data(), 28) != 0)
            return bench::Fail(state, "Portcatch returned " + std::to_string(status) + " and not the datagram");
    }
    Aco_FloatChannel* receiver = rig.receiver;
    RunReceives(state, rig.port, [receiver] { return receiver->GetFloat() == 28.0f; });
}

void ReceiveHarkport(benchmark::State& state) {
    ReceiverRig rig;
    A3d_TextChannel* address = nullptr;
    A3d_VectorChannel* vector = nullptr;
    std::string error = BuildHarkport(rig, address, vector);
    if (!error.empty()) return bench::Fail(state, "Harkport: " + error);
    const auto& bytes = Datagram().bytes;
    {
        bench::UdpSocket sender;
        sender.SendTo(rig.port, bytes.data(), bytes.size());
        float status = rig.receiver->GetFloat();
        A3d_Vector v = vector->GetVector();
        if (status != 3.0f || !address->GetText() || std::strcmp(address->GetText(), "/pos") != 0 || v.x != 1.0f ||
            v.y != 2.0f || v.z != 0.5f)
            return bench::Fail(state, "Harkport returned " + std::to_string(status) + " and not /pos (1, 2, 0.5)");
    }
    Aco_FloatChannel* receiver = rig.receiver;
    RunReceives(state, rig.port, [receiver] { return receiver->GetFloat() == 3.0f; });
}

// Portfling in encode mode 4 sends its Buffer child's 28 bytes (slot 7) to 127.0.0.1 and the
// sink's port; each evaluation closes the previous evaluation's socket and makes its own.
void SendPortfling(benchmark::State& state) {
    bench::UdpSocket sink;
    if (!sink.BindNonBlocking(0)) return bench::Fail(state, "no socket bound to 127.0.0.1");
    const auto& bytes = Datagram().bytes;
    bench::Children children;
    std::string error;
    bench::ChannelPtr channel = bench::CreatePlugin("Portfling", &error);
    if (!channel) return bench::Fail(state, error);
    Aco_FloatChannel* fling = A3d_As<Aco_FloatChannel>(channel.get());
    if (!fling || !bench::Link(*channel, udp::localIpSlot, children.Text("127.0.0.1")) ||
        !bench::Link(*channel, udp::localPortSlot, children.Value(static_cast<float>(sink.LocalPort()))) ||
        !bench::Link(*channel, udp::decodeModeSlot, children.Value(4.0f)) ||
        !bench::Link(*channel, Portcatch::bufferSlot, children.Buffer(bytes.data(), static_cast<std::int32_t>(bytes.size()))))
        return bench::Fail(state, "the host refused a Portfling child");

    float status = fling->GetFloat();
    char area[2048];
    ssize_t received = recv(sink.Fd(), area, sizeof area, MSG_DONTWAIT);
    if (status != 28.0f || received != 28 || std::memcmp(area, bytes.data(), 28) != 0)
        return bench::Fail(state, "Portfling returned " + std::to_string(status) + " and the sink got " +
                                      std::to_string(received) + " bytes");
    std::int64_t lines = bench::SinkLinesWritten();
    fling->GetFloat();
    if (bench::SinkLinesWritten() != lines) return bench::Fail(state, "Portfling writes " + bench::LastSinkLine());
    sink.Drain();

    RunSends(state, sink, [fling] { return fling->GetFloat() == 28.0f; });
}

const int registered = [] {
    bench::RegisterChannelBenchmark("udp/portcatch/idle", IdlePortcatch);
    bench::RegisterChannelBenchmark("udp/harkport/idle", IdleHarkport);
    benchmark::RegisterBenchmark("udp/recvfrom/idle", IdleRecvfrom);
    benchmark::RegisterBenchmark("udp/socket_layer/idle", IdleSocketLayer);
    bench::RegisterChannelBenchmark("udp/portcatch/receive28", ReceivePortcatch);
    bench::RegisterChannelBenchmark("udp/harkport/receive28", ReceiveHarkport);
    benchmark::RegisterBenchmark("udp/recvfrom/receive28", ReceiveRecvfrom);
    benchmark::RegisterBenchmark("udp/socket_layer/receive28", ReceiveSocketLayer);
    bench::RegisterChannelBenchmark("udp/portfling/send28", SendPortfling);
    benchmark::RegisterBenchmark("udp/socket_sendto_close/send28", SendSocketSendtoClose);
    benchmark::RegisterBenchmark("udp/sendto_kept/send28", SendSendtoKept);
    return 0;
}();

}  // namespace
