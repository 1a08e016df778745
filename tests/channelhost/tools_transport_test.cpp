// The tools over what the channels do not speak, against liblo's TCP server and client: TCP in
// both framings, IPv6, forward as a bridge between UDP and TCP and as a tee that keeps going
// past what fails, and send's bundles, outputs and files of monitor lines.
#include <gtest/gtest.h>

#include <lo/lo.h>
#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/channelhost/temp_folder_test.h"
#include "tests/channelhost/tools_cli_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tools_cli;

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeTcpPort() {
    // The port in the address stays zero, so bind lets the kernel pick a free one and getsockname
    // reads the choice back. The socket is closed before returning, so the number is not reserved:
    // the caller should hand it to its listener at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // In and out: getsockname needs the buffer's size beforehand and writes the real length over
    // it.
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// liblo's server on a TCP port, keeping "PATH TYPES" of each message it is handed.
class LibloTcpServer {
public:
    // A null port lets liblo choose one, which Port() then tells. The null path and null types
    // make Keep match every message. `this` is handed over as user data, so the object has to stay
    // where it was built for as long as the server lives.
    LibloTcpServer() : server_(lo_server_new_with_proto(nullptr, LO_TCP, nullptr)) {
        lo_server_add_method(server_, nullptr, nullptr, &LibloTcpServer::Keep, this);
    }
    ~LibloTcpServer() { lo_server_free(server_); }
    std::uint16_t Port() const { return static_cast<std::uint16_t>(lo_server_get_port(server_)); }
    // Serves until `count` messages came or `limit` passed.
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        // The limit becomes a number of rounds of at most 50 ms: 10 s gives 200 rounds, 100 ms
        // gives 2. A round ends early when something arrives, so the limit is an upper bound. The
        // count is of all messages since the server was made, not since this call, so a caller
        // waiting for one more has to add those already seen.
        for (auto i = limit / 50ms; i > 0 && seen.size() < count; --i) lo_server_recv_noblock(server_, 50);
        return seen.size() >= count;
    }
    // Filled by Keep, which liblo calls from inside lo_server_recv_noblock. It therefore grows on
    // the test's own thread while WaitFor runs, and needs no lock.
    std::vector<std::string> seen;

private:
    // Called by liblo for a message it has decoded. Only `i` and `s` arguments have their values
    // added to the line; other types show up in the type string alone. "/a" with an int 2 becomes
    // "/a i 2".
    static int Keep(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* self) {
        std::string line = std::string(path) + " " + types;
        // liblo's arguments need not be aligned for their type: read as bytes.
        for (int i = 0; i < argc; ++i) {
            std::int32_t whole = 0;
            if (types[i] == 'i') std::memcpy(&whole, argv[i], sizeof whole);
            if (types[i] == 'i') line += " " + std::to_string(whole);
            if (types[i] == 's') line += " " + std::string(reinterpret_cast<const char*>(argv[i]));
        }
        static_cast<LibloTcpServer*>(self)->seen.push_back(line);
        // Zero tells liblo that the message is dealt with, so it looks for no further method.
        return 0;
    }
    lo_server server_;
};

// A monitor listening on a TCP URL, ready once a TCP connection to it is taken.
std::unique_ptr<ChildProcess> TcpMonitor(std::uint16_t port, std::vector<std::string> extra = {}) {
    // The URL names no host, just the port, and the extra options follow it on the command line.
    std::vector<std::string> arguments = {program, "monitor", "osc.tcp://:" + Port(port) + "/"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto monitor = std::make_unique<ChildProcess>(arguments);
    // Tries for about two seconds, 100 rounds with 20 ms between them, with a new socket each
    // round because one whose connect failed cannot be relied on for another try. The connection
    // that succeeds is closed without a byte sent, so the monitor also has to take an empty stream
    // without printing a line for it. The monitor is returned even if no try succeeded; the test's
    // own connection then shows it.
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) break;
        std::this_thread::sleep_for(20ms);
    }
    return monitor;
}

// A raw TCP stream to 127.0.0.1:port, for bytes no well-behaved sender writes.
class RawStream {
public:
    // A refused connection does not throw; it is kept for Connected() to tell, so a test can
    // assert on it.
    explicit RawStream(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawStream() { Close(); }
    bool Connected() const { return connected_; }
    // send may take fewer bytes than offered, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a stream the other side has closed into an error return; without it
    // SIGPIPE would end the whole test program. On an error the rest is dropped silently, which
    // suits tests where the monitor hangs up in mid-stream.
    void Write(const Bytes& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Setting the descriptor to -1 makes a second call harmless, so the destructor may follow an
    // explicit Close without closing a number that has since been reused.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
};

// OSC's framing for TCP: a big-endian 32-bit size, which does not count itself, and then the
// packet. A 16-byte packet becomes 20 bytes beginning 00 00 00 10.
Bytes SizePrefixed(const Bytes& packet) {
    return OscBytes().Big32(static_cast<std::uint32_t>(packet.size())).Raw(packet);
}

// Finds a part anywhere in the text, not just a whole line. Give the part a trailing newline to
// pin the end of a line as well.
bool HasLine(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether a forward from `port` to `receiver` passes probes on yet (it may still be starting).
bool ForwardIsUp(testing_support::UdpPeer& sender, std::uint16_t port, testing_support::UdpPeer& receiver) {
    Bytes got;
    // Sends again every 50 ms for up to about five seconds, since a datagram sent before the
    // forward has bound its port is lost. More than one probe may get through, so callers that
    // compare or count what arrives drain the receiver first.
    for (int i = 0; i < 100; ++i) {
        sender.SendTo(port, OscBytes().String("/probe").String(","));
        if (receiver.Receive(got, 50)) return true;
    }
    return false;
}

TEST(TcpTools, SendAndMonitorSpeakBothFramingsWithLiblosTcpServerAndClient) {
    // send to liblo's TCP server, size-prefixed and SLIP: liblo tells the framings apart itself.
    LibloTcpServer server;
    const std::string port = Port(server.Port());
    // The server is not being polled yet. The kernel completes the connection and buffers the
    // bytes, so the send can finish with status 0 before WaitFor reads anything.
    ASSERT_EQ(Channelhost({"send", "osc.tcp://127.0.0.1:" + port + "/", "/sized", "i", "1"}).exitCode, 0);
    // 0xC0 ends a SLIP frame and 0xDB starts an escape, so both have to travel as two bytes (DB DC
    // and DB DD) and come out whole. Sent unescaped, the 0xC0 would cut the message in two.
    ASSERT_EQ(Channelhost({"send", "osc.slip://127.0.0.1:" + port + "/", "/slip", "s", "with \xC0 and \xDB"}).exitCode, 0);
    // Two messages from one command, which is why three sends make the four messages waited for
    // below.
    ASSERT_EQ(Channelhost({"send", "osc.tcp://127.0.0.1:" + port + "/", "/a", "i", "2", "/b", "i", "3"}).exitCode, 0);
    ASSERT_TRUE(server.WaitFor(4)) << server.seen.size();
    // Each send is a connection of its own, which the server may take in any order.
    std::sort(server.seen.begin(), server.seen.end());
    EXPECT_EQ(server.seen, (std::vector<std::string>{"/a i 2", "/b i 3", "/sized i 1", "/slip s with \xC0 and \xDB"}));

    // liblo's TCP client to the monitor, in both framings.
    const std::uint16_t monitorPort = FreeTcpPort();
    auto monitor = TcpMonitor(monitorPort, {"--time", "none"});
    for (bool slip : {false, true}) {
        lo_address to = lo_address_new_with_proto(LO_TCP, "127.0.0.1", Port(monitorPort).c_str());
        lo_address_set_stream_slip(to, slip ? 1 : 0);
        ASSERT_GT(lo_send(to, slip ? "/from/slip" : "/from/sized", "is", 5, "\xC0"), 0) << lo_address_errstr(to);
        lo_address_free(to);
    }
    int lines = 0;
    // The predicate counts the lines it is shown and is true at the second, one for each framing.
    ASSERT_TRUE(monitor->WaitForLine([&](const std::string&) { return ++lines == 2; }, 10s));
    for (const std::string& l : Lines(monitor->OutSoFar()))
        EXPECT_TRUE(std::regex_match(l, std::regex(R"(127\.0\.0\.1:\d+ /from/(slip|sized) is 5 "\\u00c0")"))) << l;
    monitor->Signal(SIGINT);
    EXPECT_EQ(monitor->Finish(10s).exitCode, 0);
}

TEST(TcpTools, ABrokenStreamAnOversizedSizeOrSlipFrameGiveALineAndTheMonitorGoesOn) {
    const std::uint16_t port = FreeTcpPort();
    auto monitor = TcpMonitor(port, {"--time", "none"});
    // 16 bytes: 8 for the padded address, 4 for the types, 4 for the integer. None of them is 0xC0
    // or 0xDB, so the same bytes can stand in a SLIP frame unescaped.
    const Bytes good = OscBytes().String("/good").String(",i").Int32(1);
    {
        RawStream cut(port);
        ASSERT_TRUE(cut.Connected());
        Bytes partial = SizePrefixed(good);
        // Prefix and packet make 20 bytes; 18 are sent, of which 14 belong to the packet. Leaving
        // the block closes the stream, and that end is what makes the monitor report "14 of 16
        // bytes".
        partial.resize(partial.size() - 2);
        cut.Write(partial);
    }
    {
        RawStream huge(port);
        // The first four bytes are a size of 0x7FFFFFFF, or 2147483647. It has to be refused on
        // sight, without waiting for that many bytes or setting memory aside for them.
        huge.Write({0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3});
        // The stream is closed by the monitor; nothing after the size is read.
        std::this_thread::sleep_for(100ms);
    }
    RawStream slip(port);
    // One SLIP stream with two bad frames before a good one: 70000 bytes, past the limit of 65507,
    // then a wrong escape. The good message coming through shows that the reader finds its place
    // again at the next 0xC0 instead of giving up the connection. The two 0xC0 in a row enclose an
    // empty frame, which must not print a line.
    Bytes frames = {0xC0};
    frames.insert(frames.end(), 70000, 'a');
    frames.push_back(0xC0);
    frames.insert(frames.end(), {0xDB, 0x01, 0xC0});  // an escape followed by what it may not be
    frames.push_back(0xC0);
    frames.insert(frames.end(), good.begin(), good.end());
    frames.push_back(0xC0);
    slip.Write(frames);
    ASSERT_TRUE(monitor->WaitForLine([](const std::string& l) { return HasLine(l, "/good i 1"); }, 10s));
    // A new connection in the other framing, made while the SLIP stream is still open: the broken
    // streams must not have stopped the monitor from accepting more.
    RawStream after(port);
    after.Write(SizePrefixed(OscBytes().String("/after").String(",")));
    ASSERT_TRUE(monitor->WaitForLine([](const std::string& l) { return HasLine(l, "/after"); }, 10s));
    monitor->Signal(SIGINT);
    const ProcessResult r = monitor->Finish(10s);
    EXPECT_EQ(r.exitCode, 0);
    // Just /good and /after. The complaints belong on the error output, so that whatever reads the
    // lines does not meet them.
    EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
    for (const char* said :
         {"ended inside a packet (14 of 16 bytes); left out", "a packet size of 2147483647 bytes is past the limit of 65507",
          "a SLIP frame is longer than the limit of 65507 bytes; left out", "a SLIP frame holds an escape byte followed by 0x01"})
        EXPECT_TRUE(HasLine(r.err, said)) << said << "\n" << r.err;
}

TEST(TcpTools, ForwardBridgesUdpToTcpAndTcpToUdp) {
    // UDP in, liblo's TCP server out.
    LibloTcpServer server;
    const std::uint16_t udpIn = testing_support::FreeUdpPort();
    ChildProcess toTcp({program, "forward", Port(udpIn), "osc.tcp://127.0.0.1:" + Port(server.Port()) + "/"});
    testing_support::UdpPeer sender;
    const Bytes probe = OscBytes().String("/probe").String(",");
    // Each round sends a UDP probe and then serves the TCP side for up to 100 ms, because the
    // server takes connections and messages only while it is polled.
    for (int i = 0; i < 100 && server.seen.empty(); ++i) {
        sender.SendTo(udpIn, probe);
        server.WaitFor(1, 100ms);
    }
    ASSERT_FALSE(server.seen.empty()) << "the forward did not start";
    // WaitFor counts from the server's start, so the probes already seen are the base for the next
    // wait.
    const std::size_t probes = server.seen.size();
    ASSERT_EQ(RunTool({oscsend, "127.0.0.1", Port(udpIn), "/over/tcp", "is", "7", "x"}).exitCode, 0);
    ASSERT_TRUE(server.WaitFor(probes + 1));
    EXPECT_EQ(server.seen.back(), "/over/tcp is 7 x");
    toTcp.Signal(SIGINT);
    EXPECT_EQ(toTcp.Finish(10s).exitCode, 0);

    // liblo's TCP client in, UDP out.
    const std::uint16_t tcpIn = FreeTcpPort();
    testing_support::UdpPeer receiver;
    ChildProcess toUdp({program, "forward", "osc.tcp://:" + Port(tcpIn) + "/", "127.0.0.1:" + Port(receiver.Port())});
    Bytes got;
    bool arrived = false;
    // Connections made before the forward listens are refused, so lo_send's result is ignored and
    // the whole connection is made anew each round. Repeats do no harm: the messages are identical
    // and the first to arrive is compared.
    for (int i = 0; i < 100 && !arrived; ++i) {
        lo_address to = lo_address_new_with_proto(LO_TCP, "127.0.0.1", Port(tcpIn).c_str());
        lo_address_set_stream_slip(to, 1);
        lo_send(to, "/over/udp", "f", 0.5f);
        lo_address_free(to);
        arrived = receiver.Receive(got, 50);
    }
    ASSERT_TRUE(arrived);
    // The datagram is the bare packet: the SLIP framing of the TCP side must not be carried over.
    // 0.5 is exact in a float, so the bytes can be compared.
    EXPECT_EQ(got, OscBytes().String("/over/udp").String(",f").Float(0.5f).bytes());
    toUdp.Signal(SIGINT);
    EXPECT_EQ(toUdp.Finish(10s).exitCode, 0);
}

using ToolFolderTest = channelhost_test::TempFolderTest;

TEST_F(ToolFolderTest, Ipv6ReachesSendMonitorForwardAndRecord) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    const std::uint16_t onward = testing_support::FreeUdpPort();
    const std::string file = folder_ + "/v6.pcap";
    // A monitor on ::1 only, a recording of every address, and a forward between them.
    ChildProcess monitor({program, "monitor", "osc.udp://[::1]:" + Port(onward) + "/", "--time", "none"});
    // The forward is given a bare port to listen on, and an IPv6 destination whose brackets part
    // the address from the port.
    ChildProcess forward({program, "forward", Port(port), "[::1]:" + Port(onward), "--record", file});
    bool up = false;
    // A probe has to pass through the forward to reach the monitor, so one line shows that both
    // are up.
    for (int i = 0; i < 100 && !up; ++i) {
        Channelhost({"send", "::1", Port(port), "/probe"});
        up = monitor.WaitForLine([](const std::string& l) { return HasLine(l, "/probe"); }, 100ms);
    }
    ASSERT_TRUE(up);
    ASSERT_EQ(Channelhost({"send", "osc.udp://[::1]:" + Port(port) + "/", "/six", "i", "6"}).exitCode, 0);
    ASSERT_TRUE(monitor.WaitForLine([](const std::string& l) { return HasLine(l, "/six"); }, 10s));
    // The forward is ended before its recording is opened, so that the file is complete when
    // libpcap reads it.
    forward.Signal(SIGINT);
    const ProcessResult forwarded = forward.Finish(10s);
    EXPECT_EQ(forwarded.exitCode, 0) << forwarded.err;
    monitor.Signal(SIGINT);
    const ProcessResult shown = monitor.Finish(10s);
    // The forward sends from its own IPv6 socket.
    EXPECT_TRUE(std::regex_search(shown.out, std::regex(R"(\[::1\]:\d+ /six i 6)"))) << shown.out;

    // The recording holds IPv6 packets from ::1 to ::1, as libpcap reads them.
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline(file.c_str(), error);
    ASSERT_TRUE(p) << error;
    pcap_pkthdr* header;
    const u_char* data;
    int six = 0;
    // pcap_next_ex returns 1 for a packet and something else at the end of the file or on an
    // error. The header and data belong to libpcap and hold until the next read.
    while (pcap_next_ex(p, &header, &data) == 1) {
        // 48 bytes are the IPv6 header (40) and the UDP header (8), so the OSC packet begins at
        // offset 48. The recording starts at the IP header with no link layer before it: the top
        // half of the first byte is the version, and the source address is at bytes 8 to 23.
        ASSERT_GE(header->caplen, 48u);
        EXPECT_EQ(data[0] >> 4, 6);
        static const std::uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        EXPECT_EQ(std::memcmp(data + 8, loopback, 16), 0);
        // Probes are recorded too, in a number that depends on how long starting took, so only
        // /six is counted.
        if (std::memcmp(data + 48, "/six", 4) == 0) ++six;
    }
    pcap_close(p);
    EXPECT_EQ(six, 1);
    // An IPv6 listener's address given twice, and a v6 address without brackets before a port.
    EXPECT_EQ(Channelhost({"monitor", "osc.udp://[::1]:9/", "--bind", "127.0.0.1"}).exitCode, 2);
    // Without brackets the text is itself a valid IPv6 address whose last group is 9000, so it
    // does not say where a port would begin.
    EXPECT_EQ(Channelhost({"forward", Port(port), "::1:9000"}).exitCode, 2);
}

TEST(ForwardTool, ItsOwnPortIsRefusedAndADestinationTheSystemRefusesDoesNotStopTheOthers) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    // Different spellings of one listener: another loopback address, a name, the any-address, a
    // URL and IPv6. Each stands beside an acceptable destination, and the whole command has to be
    // refused with status 2, not just that one destination.
    for (const std::string& self : {"127.0.0.1:" + Port(port), "localhost:" + Port(port), "0.0.0.0:" + Port(port),
                                    "osc.udp://127.0.0.2:" + Port(port) + "/", "[::1]:" + Port(port)}) {
        const ProcessResult r = Channelhost({"forward", Port(port), "127.0.0.1:9", self});
        EXPECT_EQ(r.exitCode, 2) << self;
        EXPECT_TRUE(HasLine(r.err, "is the forward's own port: every packet would come back to it for ever")) << r.err;
    }
    // A destination the system refuses beside one that takes everything.
    testing_support::UdpPeer receiver;
    ChildProcess forward({program, "forward", Port(port), "255.255.255.255:" + Port(receiver.Port()),
                          "127.0.0.1:" + Port(receiver.Port())});
    testing_support::UdpPeer sender;
    Bytes got;
    ASSERT_TRUE(ForwardIsUp(sender, port, receiver));
    // Probes still queued would otherwise be taken for the datagrams compared below.
    receiver.Drain();
    const Bytes datagram = OscBytes().String("/on").String(",i").Int32(1);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(sender.SendTo(port, datagram));
        ASSERT_TRUE(receiver.Receive(got, 5000)) << i;
        EXPECT_EQ(got, datagram);
    }
    forward.Signal(SIGINT);
    const ProcessResult r = forward.Finish(10s);
    EXPECT_EQ(r.exitCode, 1) << "not every datagram went where it was asked to";
    const std::string refused = "255.255.255.255:" + Port(receiver.Port());
    EXPECT_TRUE(HasLine(r.err, "channelhost forward: cannot pass on to " + refused + ": Permission denied; the other "
                               "destinations go on\n"))
        << r.err;
    // The first and last occurrence being the same place means there is one. The check above has
    // already shown that it is not missing altogether.
    EXPECT_EQ(r.err.find("cannot pass on"), r.err.rfind("cannot pass on")) << "said once:\n" << r.err;
    // The \1 requires the second number to equal the first: as many datagrams failed at one
    // destination as were passed on to the other, probes included.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("(\\d+) datagrams passed on to " + refused + ", 127\\.0\\.0\\.1:\\d+; \\1 "
                                                    "datagrams could not be passed on to " +
                                                    refused + " \\(Permission denied\\)\n")))
        << r.err;
}

TEST_F(ToolFolderTest, ARecordingThatFailsStopsWithALineAndForwardingGoesOn) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    testing_support::UdpPeer receiver;
    const std::string file = folder_ + "/full.pcap";
    // ulimit stands in for a full disk: one block, 512 or 1024 bytes depending on the shell. exec
    // puts the program in the shell's place, keeping the limit and letting SIGINT reach the
    // forward itself. The program and its arguments come in as $0 to $3, so paths need no quoting.
    ChildProcess forward({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" forward \"$1\" \"$2\" --record \"$3\"", program,
                          Port(port), "127.0.0.1:" + Port(receiver.Port()), file});
    testing_support::UdpPeer sender;
    // 296 bytes: 8 for the address, 4 for the types, 284 for the string with its padding. Four of
    // them are 1184 bytes even without headers, past either size of block, hence the one to three
    // datagrams expected in the summary.
    const Bytes datagram = OscBytes().String("/blob").String(",s").String(std::string(280, 'x'));
    int received = 0;
    Bytes got;
    for (int i = 0; i < 400 && received < 30; ++i) {
        sender.SendTo(port, datagram);
        if (receiver.Receive(got, 50)) ++received;
    }
    EXPECT_EQ(received, 30) << "a full disk stopped the forwarding";
    forward.Signal(SIGINT);
    const ProcessResult r = forward.Finish(10s);
    // Writing past a file size limit raises SIGXFSZ, which by default kills the process. The
    // forward has to outlive it and see the failed write instead.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(HasLine(r.err, "cannot write the recording " + file + ": the disk refused it (File too large); the "
                               "recording stops, forwarding goes on\n"))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(; [1-3] datagrams? recorded into .* before the recording stopped)")))
        << r.err;
}

TEST(ForwardTool, MaxRateCapsWhatIsPassedOn) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    testing_support::UdpPeer receiver;
    // A large queue, so that datagrams missing from the count were held back by the forward and
    // not lost at the receiver.
    receiver.SetReceiveQueue(1 << 20);
    ChildProcess forward({program, "forward", Port(port), "127.0.0.1:" + Port(receiver.Port()), "--max-rate", "20"});
    testing_support::UdpPeer sender;
    Bytes got;
    ASSERT_TRUE(ForwardIsUp(sender, port, receiver));
    std::this_thread::sleep_for(200ms);  // the allowance of a tenth of a second fills again
    receiver.Drain();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) sender.SendTo(port, OscBytes().String("/flood").String(","));
    std::this_thread::sleep_for(500ms);
    // The time is measured, not assumed, so a slow machine raises the bound along with it. At 0.5
    // s the most allowed is 2 + 10 + 1 = 13 of the 500 sent, the last 1 being room for rounding.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int passed = receiver.Drain();
    forward.Signal(SIGINT);
    const ProcessResult r = forward.Finish(10s);
    // Two at once (a tenth of 20) and 20 a second after it.
    EXPECT_GE(passed, 2);
    EXPECT_LE(passed, 2 + static_cast<int>(20 * seconds) + 1) << seconds << " s";
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(; \d+ over --max-rate left out\n)"))) << r.err;
}

TEST_F(ToolFolderTest, SendWritesWhatOscsendWritesAndTakesHelpOnlyWhereAnOptionMayStand) {
    const ProcessResult help = Channelhost({"send", "-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Send OSC messages", 0), 0u) << help.out;
    EXPECT_TRUE(HasLine(help.out, "Usage: channelhost send")) << help.out;
    // In a value's place, -h and --help are values, as oscsend takes them.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"/cmd", "s", "-h"}, {"/cmd", "ss", "--help", "-h"}, {"/a", "ifs", "1", "2.5", "x"}}) {
        // With "-" as the destination both programs write the packet to standard output, where the
        // bytes can be compared directly.
        std::vector<std::string> ours = {program, "send", "-"};
        std::vector<std::string> theirs = {oscsend, "-"};
        ours.insert(ours.end(), words.begin(), words.end());
        theirs.insert(theirs.end(), words.begin(), words.end());
        const ProcessResult a = RunTool(ours);
        const ProcessResult b = RunTool(theirs);
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_EQ(a.out, b.out) << words[0];
        // Two empty outputs would be equal as well.
        EXPECT_FALSE(a.out.empty());
    }
    const std::string file = folder_ + "/message.osc";
    ASSERT_EQ(Channelhost({"send", "file://" + file, "/f", "f", "0.25"}).exitCode, 0);
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, RunTool({oscsend, "-", "/f", "f", "0.25"}).out);
}

// What a monitor showed, in text and in JSON, sent again from the file of its lines: the same
// bytes, with the same spacing.
TEST_F(ToolFolderTest, AMonitorsLinesAreSentAgainAsTheyCameWithTheirTiming) {
    // The fraction counts in units of 2^-32 s, so 0x80000000 is half a second. The message below
    // carries the same time as its `t` argument, 0xEED6A88A80000000.
    lo_timetag half{0xEED6A88Au, 0x80000000u};
    std::vector<Bytes> datagrams;
    const double tenth = 0.1;
    std::uint64_t tenthBits;
    // 0.1 has no exact binary form, so its bits come back only if the monitor prints enough
    // digits.
    std::memcpy(&tenthBits, &tenth, 8);
    datagrams.push_back(OscBytes()
                            .String("/all")
                            .String(",ihfdsScbtrmTFNI[i]")
                            .Int32(-7)
                            .Big64(static_cast<std::uint64_t>(std::int64_t{-123456789012345}))
                            .Float(-0.0f)
                            .Big64(tenthBits)
                            .String("a \"text\"\n")
                            .String("sym")
                            .Int32('\'')
                            .Int32(3)
                            .Raw(Bytes{1, 2, 3, 0})
                            .Big64(0xEED6A88A80000000u)
                            .Big32(0x11223344)
                            .Big32(0x00904060)
                            .Int32(5)
                            .bytes());
    {
        // The inner bundle lies between two messages and has a time of its own, so both the order
        // of the elements and the nesting have to survive. The last message has no arguments.
        lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
        lo_bundle inner = lo_bundle_new(half);
        lo_message one = lo_message_new();
        lo_message_add_int32(one, 1);
        lo_message two = lo_message_new();
        lo_message_add_string(two, "in");
        lo_message three = lo_message_new();
        lo_bundle_add_message(outer, "/one", one);
        lo_bundle_add_message(inner, "/two", two);
        lo_bundle_add_bundle(outer, inner);
        lo_bundle_add_message(outer, "/three", three);
        std::size_t size = 0;
        // With no buffer given, liblo allocates one and sets the size. The caller owns it, hence
        // the copy and the free.
        void* bytes = lo_bundle_serialise(outer, nullptr, &size);
        datagrams.emplace_back(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
        std::free(bytes);
        // Frees the inner bundle and the messages too, so none of them is freed by itself.
        lo_bundle_free_recursive(outer);
    }
    datagrams.push_back(OscBytes().String("/last").String(",f").Float(1.5f).bytes());
    for (bool json : {false, true}) {
        const std::uint16_t port = testing_support::FreeUdpPort();
        std::vector<std::string> arguments = {program, "monitor", Port(port), "--time", json ? "unix" : "utc"};
        if (json) arguments.push_back("--json");
        Listener monitor(arguments, port);
        ASSERT_TRUE(monitor.Ready());
        for (const Bytes& d : datagrams) {
            ASSERT_TRUE(monitor.Peer().SendTo(port, d));
            std::this_thread::sleep_for(150ms);
        }
        ASSERT_TRUE(monitor.WaitFor([](const std::string& l) { return HasLine(l, "/last"); }));
        const std::string file = folder_ + (json ? "/lines.json" : "/lines.txt");
        {
            // The block closes the file, so all lines are written out before send reads it.
            std::ofstream out(file);
            for (const std::string& l : monitor.Seen()) out << l << "\n";
        }
        monitor.Stop();
        testing_support::UdpPeer receiver;
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult sent = Channelhost({"send", "127.0.0.1", Port(receiver.Port()), "--file", file});
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(sent.exitCode, 0) << sent.err;
        EXPECT_TRUE(HasLine(sent.err, "3 datagrams sent to 127.0.0.1:")) << sent.err;
        for (const Bytes& d : datagrams) {
            Bytes got;
            // The receiver was bound before send ran, so the datagrams wait in its socket in the
            // order they came.
            ASSERT_TRUE(receiver.Receive(got, 1000)) << (json ? "json" : "text");
            EXPECT_EQ(got, d) << (json ? "json" : "text");
        }
        // Three datagrams 150 ms apart leave two gaps, about 0.3 s. Sent without spacing they
        // would take far less than 0.25 s.
        EXPECT_GT(took, 0.25) << "the lines' spacing is kept";
        EXPECT_LT(took, 2.0);
    }
    // Lines that hold nothing to send are counted and left out.
    const std::string odd = folder_ + "/odd.txt";
    // The temporary stream closes at the end of the statement. Its first three lines (an error
    // line, an empty one, a word) hold nothing to send, and the fourth is a message. The summary
    // explains the first line left out.
    std::ofstream(odd) << "127.0.0.1:1 error: not OSC: an empty datagram (0 bytes)\n\nnonsense\n127.0.0.1:1 /ok\n";
    testing_support::UdpPeer receiver;
    const ProcessResult r = Channelhost({"send", "127.0.0.1", Port(receiver.Port()), "--file", odd, "--speed", "0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(HasLine(r.err, "1 datagram sent to 127.0.0.1:")) << r.err;
    EXPECT_TRUE(HasLine(r.err, "3 lines left out (line 1: it is an error line")) << r.err;
}

// What oscdump users type works (-L, osc.udp://:PORT), a pattern that can match no address is
// said at once, and a reader that goes away (| head -1) ends the monitor quietly.
TEST(MonitorTool, TakesOscdumpsFormsWarnsOfAnEmptyMatchAndEndsQuietlyWhenItsReaderGoes) {
    // Neither pattern begins with a slash. "fader1" differs from the address being sent by that
    // slash alone, and still must not match.
    for (const std::string pattern : {"*", "fader1"}) {
        const std::uint16_t port = testing_support::FreeUdpPort();
        ChildProcess monitor({program, "monitor", "-L", "osc.udp://:" + Port(port) + "/", "--match", pattern});
        testing_support::UdpPeer peer;
        for (int i = 0; i < 6; ++i) {
            peer.SendTo(port, OscBytes().String("/fader1").String(","));
            std::this_thread::sleep_for(50ms);
        }
        monitor.Signal(SIGINT);
        const ProcessResult r = monitor.Finish(10s);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(HasLine(r.err, "channelhost monitor: warning: --match \"" + pattern +
                                       "\" matches no message: an OSC address begins with '/' (try \"/" + pattern + "\")\n"))
            << r.err;
        EXPECT_EQ(r.out, "") << "it matched nothing";
    }
    // head -1 takes a line and leaves: the monitor ends by itself, with status 0 and no complaint,
    // whether or not more datagrams come.
    for (bool more : {false, true}) {
        const std::uint16_t port = testing_support::FreeUdpPort();
        ChildProcess monitor({program, "monitor", Port(port), "--time", "elapsed"});
        testing_support::UdpPeer peer;
        std::string first;
        // Repeats until the monitor is up, and keeps the first line to check its form: seconds
        // with six decimals, the sender, the address.
        for (int i = 0; i < 100 && first.empty(); ++i) {
            peer.SendTo(port, OscBytes().String("/ready").String(","));
            monitor.WaitForLine(
                [&](const std::string& l) {
                    first = l;
                    return true;
                },
                100ms);
        }
        EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d+\.\d{6} 127\.0\.0\.1:\d+ /ready)"))) << first;
        // Closes the test's end of the pipe, as head does when it leaves. With `more`, a later
        // write would fail. Without it the monitor has to notice by itself that its reader has
        // gone.
        monitor.CloseOut();
        if (more) peer.SendTo(port, OscBytes().String("/more").String(","));
        EXPECT_TRUE(monitor.WaitForEndUnread(5s)) << "it went on with nobody reading";
        const ProcessResult r = monitor.Finish(5s);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    }
}

}  // namespace
