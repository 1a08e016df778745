// The built channelhost's OSC tools as a user runs them, against liblo's oscsend, oscdump and
// library as an independent peer in both directions, and the remap example end to end.
#include <gtest/gtest.h>

#include <lo/lo.h>
#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/channelhost/child_process.h"
#include "tests/channelhost/tools_cli_support.h"
#include "tests/channelhost/temp_folder_test.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/udp_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace tools_cli;

// Exit status and wording are pinned, the layout is not: each word is searched for anywhere in
// standard output, so the help can be rearranged freely as long as the words stay.
TEST(ToolsHelp, TheTopHelpListsTheToolsAndEachExplainsItsArguments) {
    ProcessResult top = Channelhost({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const char* word : {"monitor", "send", "record", "replay", "Drain", "Match", "Scale"})
        EXPECT_NE(top.out.find(word), std::string::npos) << word;
    const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
        {"monitor", {"PORT", "--json", "error:"}},
        {"send", {"HOST", "PORT", "ADDRESS", "TYPES_AND_VALUES", "--bundle", "RRGGBBAA"}},
        {"record", {"PORT", "FILE", "pcap"}},
        {"replay", {"FILE", "HOST", "PORT", "--speed", "--loop"}},
    };
    for (const auto& [tool, words] : tools) {
        ProcessResult help = Channelhost({tool, "--help"});
        EXPECT_EQ(help.exitCode, 0) << tool;
        for (const std::string& word : words) EXPECT_NE(help.out.find(word), std::string::npos) << tool << ": " << word;
    }
    // Status 2 stands for input the user got wrong. The port test further down expects 1 where the
    // input was fine and the system refused it, so the two must stay apart.
    EXPECT_EQ(Channelhost({"monitor"}).exitCode, 2) << "a missing port is bad input";
}

// Each command's help is its own (the graph files' help only where a graph is taken), the
// version is one line, and a mistyped command is named.
TEST(ToolsHelp, EachCommandHasItsOwnHelpTheVersionAndADidYouMean) {
    // This sentence serves as the marker of the graph files' help. The six commands in the loop
    // must not show it, which would hold trivially if its wording changed; the check that `run`
    // and `check` do show it catches such a change.
    const std::string graphHelp = "A graph file names its channels";
    for (const char* command : {"record", "replay", "types", "monitor", "send", "forward"}) {
        ProcessResult help = Channelhost({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_EQ(help.out.find(graphHelp), std::string::npos) << command << " shows the graph files' help";
    }
    for (const char* command : {"run", "check"}) EXPECT_NE(Channelhost({command, "--help"}).out.find(graphHelp), std::string::npos);
    ProcessResult version = Channelhost({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match has to cover the whole output, newline included, so a second line or a suffix
    // after the third number fails here.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("channelhost [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    const std::pair<const char*, std::string> mistyped[] = {
        {"mointor", "channelhost: unknown command \"mointor\" (did you mean \"monitor\"?); the commands are "},
        {"Replay", "channelhost: unknown command \"Replay\" (did you mean \"replay\"?)"},
        {"frobnicate", "channelhost: unknown command \"frobnicate\"; the commands are run, types, check, monitor, send, "},
    };
    // `rfind(said, 0)` can match only at position 0, so it is a test for a prefix. The expected
    // texts may therefore stop early, as the lists of commands do, without pinning what follows.
    for (const auto& [word, said] : mistyped) {
        ProcessResult r = Channelhost({word, "9000"});
        EXPECT_EQ(r.exitCode, 2) << word;
        EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    }
}

// ---- liblo's oscsend and library into the monitor ----

TEST(MonitorTool, ShowsEveryTypeOscsendSendsInTextAndJson) {
    struct Sent {
        std::vector<std::string> oscsend;  // address, types, values
        std::string text;                  // the monitor's line after the sender
        std::string json;                  // its --json line after "{"from": ..., "
    } cases[] = {
        {{"/test", "ifs", "1", "2.5", "hello"}, "/test ifs 1 2.5 \"hello\"",
         R"("address": "/test", "types": "ifs", "args": [1, 2.5, "hello"]})"},
        {{"/big", "hd", "-123456789012", "0.1"}, "/big hd -123456789012 0.1",
         R"("address": "/big", "types": "hd", "args": [-123456789012, 0.1]})"},
        {{"/sym", "Sc", "name", "x"}, "/sym Sc \"name\" 'x'", R"("address": "/sym", "types": "Sc", "args": [{"symbol": "name"}, {"char": "x"}]})"},
        {{"/midi", "m", "00904060"}, "/midi m midi(0,144,64,96)", R"("address": "/midi", "types": "m", "args": [{"midi": [0, 144, 64, 96]}]})"},
        {{"/flags", "TFNI"}, "/flags TFNI true false nil inf", R"("address": "/flags", "types": "TFNI", "args": [true, false, null, "inf"]})"},
        {{"/none"}, "/none", R"("address": "/none", "types": "", "args": []})"},
        {{"/neg", "if", "-2147483648", "-0.5"}, "/neg if -2147483648 -0.5", R"("address": "/neg", "types": "if", "args": [-2147483648, -0.5]})"},
    };
    // The same cases run through two monitors, one for each output form, each on a port of its
    // own, so that nothing from the first round can appear among the lines of the second.
    for (bool json : {false, true}) {
        const std::uint16_t port = testing_support::FreeUdpPort();
        std::vector<std::string> arguments = {program, "monitor", Port(port)};
        if (json) arguments.push_back("--json");
        Listener monitor(arguments, port);
        ASSERT_TRUE(monitor.Ready());
        for (const Sent& c : cases) {
            std::vector<std::string> send = {oscsend, "127.0.0.1", Port(port)};
            send.insert(send.end(), c.oscsend.begin(), c.oscsend.end());
            ASSERT_EQ(RunTool(send).exitCode, 0) << c.text;
            const std::string address = "\"" + c.oscsend[0] + "\"";
            // Each message must be shown before the next is sent. Every oscsend is a process with
            // its own socket, and this wait is what makes line i belong to case i below. The text
            // form looks for a blank before the address, the JSON form for the address in quotes.
            ASSERT_TRUE(monitor.WaitFor([&](const std::string& l) {
                return l.find(json ? address : " " + c.oscsend[0]) != std::string::npos;
            })) << c.text;
        }
        std::vector<std::string> seen = monitor.Seen();
        // Equal counts mean one line for each message, with none split or doubled. It must be an
        // ASSERT, because the loop below uses the index of a line to look up its case.
        ASSERT_EQ(seen.size(), std::size(cases));
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (json) {
                EXPECT_TRUE(std::regex_search(seen[i], std::regex(R"(^\{"time": "[^"]+", "from": "127\.0\.0\.1:)")))
                    << seen[i];
                // The comparison starts at the address because the time and the sender's port
                // before it differ from run to run; the pattern above checks the form of that
                // first part.
                EXPECT_EQ(seen[i].substr(seen[i].find(R"("address")")), cases[i].json);
                EXPECT_TRUE(nlohmann::json::accept(seen[i])) << seen[i];
            } else {
                EXPECT_TRUE(std::regex_search(seen[i], std::regex(R"(^\S+Z 127\.0\.0\.1:)"))) << seen[i];
                // WithoutSender drops two words here, the arrival time and the sender, because the
                // first word has the form of `utcTime`.
                EXPECT_EQ(WithoutSender(seen[i]), cases[i].text);
            }
        }
        ProcessResult end = monitor.Stop();
        EXPECT_EQ(end.exitCode, 0) << "Ctrl-C ends the monitor cleanly";
    }
}

TEST(MonitorTool, ShowsLiblosBundlesNestedWithTheirTimeTagsAndItsBlobs) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    Listener monitor({program, "monitor", Port(port), "--json"}, port);
    ASSERT_TRUE(monitor.Ready());
    lo_address to = lo_address_new("127.0.0.1", Port(port).c_str());
    // An OSC time tag is seconds in the upper 32 bits and a binary fraction in the lower 32, so
    // 0x80000000 is half a second. The fraction is not zero, so losing or swapping the halves
    // would show.
    lo_timetag later{0xEED6A88Au, 0x80000000u};
    // LO_TT_IMMEDIATE is zero seconds and a fraction of 1, which read as one 64-bit number is 1.
    // That is the 1 at the front of both expected "bundle" lists.
    lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_bundle inner = lo_bundle_new(later);
    lo_message first = lo_message_new();
    lo_message_add_int32(first, 1);
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    lo_blob blob = lo_blob_new(5, bytes);
    lo_message second = lo_message_new();
    lo_message_add_blob(second, blob);
    lo_message_add_timetag(second, later);
    lo_bundle_add_message(outer, "/first", first);
    lo_bundle_add_message(inner, "/second", second);
    // The inner bundle goes in after the first message, so "/second" is the last message of the
    // datagram. Waiting for its line is then enough for both lines to be there.
    lo_bundle_add_bundle(outer, inner);
    // liblo returns the number of bytes sent, or a negative number on failure, hence the
    // comparison with 0.
    ASSERT_GT(lo_send_bundle(to, outer), 0);
    ASSERT_TRUE(monitor.WaitFor([](const std::string& l) { return l.find("/second") != std::string::npos; }));
    std::vector<std::string> seen = monitor.Seen();
    ASSERT_EQ(seen.size(), 2u);
    const std::uint64_t tag = (std::uint64_t{0xEED6A88Au} << 32) | 0x80000000u;
    EXPECT_EQ(seen[0].substr(seen[0].find(R"("address")")), R"("address": "/first", "types": "i", "args": [1], "bundle": [1]})");
    // "bundle" lists the time tags of the enclosing bundles from the outermost inwards. The small
    // tag 1 is a bare number, while the large one is a quoted string, both here and in the
    // arguments: not every integer above 2^53 survives a reader that keeps numbers as doubles.
    EXPECT_EQ(seen[1].substr(seen[1].find(R"("address")")),
              R"("address": "/second", "types": "bt", "args": [{"blob": "0102030405"}, {"timetag": ")" +
                  std::to_string(tag) + R"("}], "bundle": [1, ")" + std::to_string(tag) + "\"]}");
    // The recursive call frees the outer bundle, the nested one and their messages. The blob and
    // the address do not belong to the bundle, so each is freed by itself.
    lo_bundle_free_recursive(outer);
    lo_blob_free(blob);
    lo_address_free(to);
    monitor.Stop();
}

// 10 000 hostile datagrams of many kinds: one error line each, in order, and the monitor still
// shows a good message after them. Sent in windows, so that no receive queue has to hold them all.
TEST(MonitorTool, TenThousandHostileDatagramsGiveALineEachAndTheMonitorGoesOn) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    Listener monitor({program, "monitor", Port(port)}, port);
    ASSERT_TRUE(monitor.Ready());
    // The fixed seed gives the same random bytes in each run, so a failure at some index can be
    // repeated. That also needs `hostile` to be called once for each number and in rising order,
    // as the sending loop does.
    std::mt19937 random(16);
    // The number chooses the kind by its remainder modulo 8, so 10000 datagrams hold 1250 of each.
    // Each kind has to be one the monitor answers with an error line; a kind that could be valid
    // by chance would break the check on the lines below.
    auto hostile = [&](int n) -> Bytes {
        switch (n % 8) {
            case 0: {  // random bytes, never a '/' or '#' first
                // The length is 1 to 64, never 0, so `b[0]` exists. A letter is then put first,
                // because a random '/' or '#' could open a real message or bundle.
                Bytes b(1 + random() % 64);
                for (auto& x : b) x = static_cast<std::uint8_t>(random());
                b[0] = static_cast<std::uint8_t>('a' + n % 26);
                return b;
            }
            // A UDP datagram may be empty, and it still has to give a line of its own, or the
            // count of lines falls behind the count sent.
            case 1: return Bytes{};
            case 2: return OscBytes().String("/cut").String(",ifs").Int32(n).bytes();  // arguments missing
            case 3: return OscBytes().Raw("/unterminated").bytes();
            case 4: return OscBytes().String("/a").String(",Q").Int32(n).bytes();  // unknown type
            // The element claims 1000 bytes, far more than follow it, so a reader that trusted the
            // size would run past the end of the datagram.
            case 5: return OscBytes().BundleHeader(1).Int32(1000).String("/x").bytes();  // element size lies
            // For the numbers that come here the size runs from 1525 (n = 6) to 4517. It is always
            // odd, so it is never a multiple of 4, and the datagram is both oversized and
            // malformed, as the text expected for `seen[6]` says.
            case 6: return Bytes(1519 + n % 3000, '/');  // larger than a channel reads
            default: {  // bundles nested too deep
                Bytes b = OscBytes().String("/deep").String(",");
                // Each round wraps the bytes so far as the one element of a new bundle, so the
                // message ends up 70 bundles deep.
                for (int i = 0; i < 70; ++i) b = OscBytes().BundleHeader(1).Element(b);
                return b;
            }
        }
    };
    // The total has to be a multiple of the window, because the inner loop advances `sent` without
    // looking at the total: 10000 / 250 gives 40 full windows.
    constexpr int total = 10000;
    constexpr int window = 250;
    for (int sent = 0; sent < total;) {
        for (int i = 0; i < window; ++i, ++sent) ASSERT_TRUE(monitor.Peer().SendTo(port, hostile(sent)));
        // No new window is sent before a line has come for each datagram so far. This bounds what
        // can wait in the receive queue to about one window, and it reports a lost line within 250
        // datagrams of where it happened.
        ASSERT_TRUE(monitor.WaitForCount(static_cast<std::size_t>(sent)))
            << "after " << sent << " the monitor showed " << monitor.Seen().size();
    }
    monitor.Peer().SendTo(port, OscBytes().String("/still").String(",i").Int32(7));
    ASSERT_TRUE(monitor.WaitFor([](const std::string& l) { return l.find("/still") != std::string::npos; }));
    std::vector<std::string> seen = monitor.Seen();
    // The one extra line is "/still". Seen leaves out start-up probes that arrive late, so they
    // cannot disturb the count or the indexes.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(total) + 1);
    for (int i = 0; i < total; ++i) EXPECT_NE(seen[static_cast<std::size_t>(i)].find(" error: "), std::string::npos) << i;
    EXPECT_EQ(WithoutSender(seen.back()), "/still i 7");
    // Datagram 6 is the first of the oversized kind: 1519 + 6 = 1525 bytes. The "2f2f" is the
    // start of its content in hex, since it is filled with '/'.
    EXPECT_NE(seen[6].find("error: oversized: more than the 1518 bytes a channel reads, and malformed: cut short or "
                           "padded wrong, its size is not a multiple of 4 (1525 bytes): 2f2f"),
              std::string::npos)
        << seen[6];
    EXPECT_EQ(monitor.Stop().exitCode, 0);
}

// Ctrl-C while the monitor's write waits for a reader that stopped reading ends it with status
// 0 and no complaint, as it ends a run.
TEST(MonitorTool, AStopWhileTheOutputIsBlockedEndsItWithStatusZero) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    // The process is held directly instead of through Listener, because the test needs
    // WaitForEndUnread, which Listener does not offer.
    ChildProcess monitor({program, "monitor", Port(port)});
    testing_support::UdpPeer sender;
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        sender.SendTo(port, OscBytes().String("/ready").String(","));
        ready = monitor.WaitForLine([](const std::string& l) { return l.find("/ready") != std::string::npos; }, 100ms);
    }
    ASSERT_TRUE(ready);
    // Not reading from here on: 2000 lines of some 300 bytes are ten pipes full.
    const Bytes message = OscBytes().String("/fill").String(",s").String(std::string(280, 'x'));
    // The short pause after each 200 datagrams gives the monitor time to empty its receive queue.
    // If too many were dropped there, too few lines would be written to fill the pipe.
    for (int i = 0; i < 2000; ++i) {
        sender.SendTo(port, message);
        if (i % 200 == 199) std::this_thread::sleep_for(10ms);
    }
    // Gives the monitor time to fill the pipe and get stuck in its write. A signal that came
    // earlier would find it outside the write, and the test would show nothing about a blocked
    // one.
    std::this_thread::sleep_for(300ms);
    monitor.Signal(SIGINT);
    // The end is waited for before Finish and kept in `ended`, so the check below is about a
    // monitor whose output nobody was taking.
    const bool ended = monitor.WaitForEndUnread(10s);
    ProcessResult r = monitor.Finish(10s);
    EXPECT_TRUE(ended) << "the monitor waited for its reader";
    // A signal of 0 means the process ended by itself. One killed by SIGINT would stop as well,
    // but without the orderly exit status the next check asks for.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // "Interrupted" begins the system's text for EINTR, the error a blocked write returns when a
    // signal breaks it off. A wanted stop must not be reported as a failed write.
    EXPECT_EQ(r.err.find("Interrupted"), std::string::npos) << r.err;
}

// --match shows only what the pattern matches; --bind listens on one address; a bad pattern or
// address is bad input.
TEST(MonitorTool, MatchAndBindChooseWhatIsShownAndWhereItListens) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    // In an OSC pattern `[12]` stands for one character, 1 or 2, so /1/fader1 and /1/fader2 are
    // shown and /1/fader3 is not.
    ChildProcess monitor({program, "monitor", Port(port), "--match", "/1/fader[12]", "--bind", "127.0.0.1"});
    testing_support::UdpPeer sender;
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        // The probe has to match the pattern itself, or the monitor would never show it. Its
        // argument "ready" tells it apart from the later message to the same address.
        sender.SendTo(port, OscBytes().String("/1/fader1").String(",s").String("ready"));
        ready = monitor.WaitForLine([](const std::string& l) { return l.find("ready") != std::string::npos; }, 100ms);
    }
    ASSERT_TRUE(ready);
    // Marks where the start-up lines end, so that the comparison below looks only at what came
    // after it.
    const std::size_t before = Lines(monitor.OutSoFar()).size();
    sender.SendTo(port, OscBytes().String("/1/fader3").String(",f").Float(0.5f));
    // Not an OSC message, so it would give an error line in a monitor without a pattern. Exactly
    // two lines are expected below, which means that --match hides such lines too.
    sender.SendTo(port, OscBytes().Raw("junk"));
    sender.SendTo(port, OscBytes().String("/1/fader2").String(",f").Float(0.25f));
    sender.SendTo(port, OscBytes().String("/1/fader1").String(",s").String("last"));
    // "last" is sent after the others from the same socket. Once it is shown, the monitor has
    // passed the earlier datagrams, so a missing line was held back and is not merely late.
    ASSERT_TRUE(monitor.WaitForLine([](const std::string& l) { return l.find("last") != std::string::npos; }, 10s));
    std::vector<std::string> lines;
    const std::vector<std::string> all = Lines(monitor.OutSoFar());
    // Probes sent while the monitor started may still come after the one that showed it ready.
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].find("ready") == std::string::npos) lines.push_back(all[i]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(WithoutSender(lines[0]), "/1/fader2 f 0.25");
    EXPECT_EQ(WithoutSender(lines[1]), "/1/fader1 s \"last\"");
    monitor.Signal(SIGINT);
    EXPECT_EQ(monitor.Finish(10s).exitCode, 0);

    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--match", "/a[b"}, "channelhost monitor: --match \"/a[b\": "},
        {{"--bind", "localhost"},
         "channelhost monitor: --bind is a local IPv4 or IPv6 address such as 127.0.0.1 or ::1, not \"localhost\""},
        {{"--multicast", "127.0.0.1"}, "channelhost monitor: --multicast takes an IPv4 group address"},
        {{"--time", "gmt"}, "channelhost monitor: --time is utc, local, unix, osc, elapsed or none, not \"gmt\""},
    };
    for (const auto& [options, said] : bad) {
        std::vector<std::string> arguments = {"monitor", Port(port)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ProcessResult r = Channelhost(arguments);
        EXPECT_EQ(r.exitCode, 2) << said;
        EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    }
}

// A sender to a multicast group on the loopback interface reaches a monitor that joined it
// there; a second monitor of the group shares its port.
TEST(MonitorTool, MulticastJoinsAGroupOnTheLoopbackInterface) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    const char* group = "239.255.77.77";
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    const unsigned char on = 1;
    // Names the interface the datagrams leave by. Without it the routing table would choose, and
    // they might never pass the loopback interface on which the monitors joined.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    // Has the system hand copies of outgoing group datagrams to members on the same host, which is
    // where both monitors are.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, group, &to.sin_addr);
    std::vector<std::unique_ptr<ChildProcess>> monitors;
    for (int i = 0; i < 2; ++i)
        monitors.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{program, "monitor", Port(port), "--multicast", group, "--bind", "127.0.0.1"}));
    const Bytes probe = OscBytes().String("/group").String(",");
    std::vector<bool> seen(monitors.size(), false);
    // Joining takes a moment, so the probe is repeated. A monitor that has shown it once stays
    // marked in `seen` and is not waited for again. With two monitors and 100 ms for each, 50
    // attempts last about 10 seconds at most.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A send that fails outright ends the attempts but not the test: what the monitors wrote
        // to standard error decides below between a skip and a failure.
        if (::sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) break;
        bool all = true;
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            if (!seen[i])
                seen[i] = monitors[i]->WaitForLine([](const std::string& l) { return l.find("/group") != std::string::npos; }, 100ms);
            all = all && seen[i];
        }
        if (all) break;
    }
    ::close(fd);
    // Both monitors are stopped and collected before any result is judged, because GTEST_SKIP
    // returns from the test at once and must not leave one running.
    std::vector<ProcessResult> ended;
    for (auto& m : monitors) {
        m->Signal(SIGINT);
        ended.push_back(m->Finish(10s));
    }
    for (const ProcessResult& r : ended) {
        // A system whose loopback interface refuses the join is no fault of the program, so the
        // test is skipped. Any other failure goes on to the checks below.
        if (r.err.find("cannot join the multicast group") != std::string::npos)
            GTEST_SKIP() << "this system's loopback interface takes no multicast: " << r.err;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        EXPECT_TRUE(seen[i]) << "monitor " << i << ": " << ended[i].err;
        EXPECT_EQ(ended[i].exitCode, 0) << ended[i].err;
    }
}

TEST(MonitorTool, APortInUseOrNoPortIsSaidInWords) {
    // The peer holds its port for the whole test, so the monitor is sure to find it taken.
    testing_support::UdpPeer holder;
    ProcessResult taken = Channelhost({"monitor", Port(holder.Port())});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_EQ(taken.err, "channelhost monitor: UDP port " + Port(holder.Port()) + " is already in use\n");
    // 0 and 65536 lie just outside the valid range of 1 to 65535 on either side; the others are no
    // port numbers at all.
    for (const char* bad : {"0", "65536", "port", "-1"}) {
        ProcessResult r = Channelhost({"monitor", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
    EXPECT_EQ(Channelhost({"monitor", "70000"}).err, "channelhost monitor: a port is a whole number from 1 to 65535, not 70000\n");
}

// ---- channelhost send into liblo's oscdump ----

TEST(SendTool, EveryTypeOscdumpShowsArrivesAsSent) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    // `-L` makes oscdump write line by line even into a pipe. Without it the lines would stay in
    // its buffer and the listener would never see its probe come out.
    Listener dump({oscdump, "-L", Port(port)}, port);
    ASSERT_TRUE(dump.Ready());
    struct Case {
        std::vector<std::string> send;  // address, types, values, options
        std::string shown;              // oscdump's line after its time stamp
    } cases[] = {
        {{"/test", "ifs", "1", "2.5", "hello"}, "/test ifs 1 2.500000 \"hello\""},
        {{"/wide", "hd", "-123456789012", "0.125"}, "/wide hd -123456789012 0.125000"},
        {{"/sym", "Sc", "name", "x"}, "/sym Sc 'name 'x'"},
        {{"/midi", "m", "00904060"}, "/midi m MIDI [0x00 0x90 0x40 0x60]"},
        {{"/flags", "TFNI"}, "/flags TFNI #T #F Nil Infinitum"},
        {{"/blob", "b", "0a0b0c"}, "/blob b [3 byte blob]"},
        {{"/tag", "t", "0x0000000100000002"}, "/tag t 00000001.00000002"},
        {{"/neg", "i", "-1"}, "/neg i -1"},
        {{"/bundled", "i", "5", "--bundle"}, "/bundled i 5"},  // oscdump shows the message of the bundle
        {{"/none"}, "/none "},
    };
    // The cases are sent one at a time, each waited for, so that the lines stand in the order of
    // the cases. The search has a blank after the address, which is why the message without
    // arguments is expected as "/none " with one at its end.
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"send", "localhost", Port(port)};
        arguments.insert(arguments.end(), c.send.begin(), c.send.end());
        ProcessResult r = Channelhost(arguments);
        ASSERT_EQ(r.exitCode, 0) << c.shown << ": " << r.err;
        ASSERT_TRUE(dump.WaitFor([&](const std::string& l) { return l.find(c.send[0] + " ") != std::string::npos; }))
            << c.shown;
    }
    std::vector<std::string> seen = dump.Seen();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // oscdump's time tag does not have the form of `utcTime`, so WithoutSender drops this one
        // word and not two as it does for a monitor line.
        std::string shown = WithoutSender(seen[i]);  // oscdump's first word is a time tag
        // oscdump writes a blob's bytes after its size; keep to what does not depend on its version.
        if (shown.rfind("/blob b [3", 0) == 0) shown = "/blob b [3 byte blob]";
        EXPECT_EQ(shown, cases[i].shown);
    }
    dump.Stop();
}

TEST(SendTool, BadTypesValuesAndHostsAreBadInput) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"send", "127.0.0.1", Port(port), "/a", "if", "1"}, "channelhost send: the types \"if\" take 2 values, not 1\n"},
        {{"send", "127.0.0.1", Port(port), "/a", "i", "one"},
         "channelhost send: value 1 (i) \"one\": must be a whole number from -2147483648 to 2147483647\n"},
        {{"send", "127.0.0.1", Port(port), "a"}, "channelhost send: an OSC address begins with '/', not \"a\"\n"},
        {{"send", "no-such-host.invalid", Port(port), "/a"}, ""},
        {{"send", "127.0.0.1", "0", "/a"}, "channelhost send: a port is a whole number from 1 to 65535, not 0\n"},
    };
    // The name ending in .invalid is reserved and never resolves. Its case leaves `err` empty
    // because the rest of that message depends on the system's resolver; the exit status and the
    // tool's prefix are still checked.
    for (const Case& c : cases) {
        ProcessResult r = Channelhost(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments[1];
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(r.err.rfind("channelhost send: ", 0), 0u) << r.err;
    }
}

// What send puts on the wire for values a shell hands over as they are: brackets, leading
// zeros, negative numbers and words that look like options are values, whole numbers are
// decimal, and liblo's URL form names the destination. Compared byte for byte on a socket.
TEST(SendTool, ValuesAreTakenAsWrittenAndArriveByteForByte) {
    testing_support::UdpPeer receiver;
    const std::string port = Port(receiver.Port());
    // Returns the builder with the address and the type tags written, the comma put in front, so
    // that each case adds only its arguments in wire order.
    const auto message = [](const std::string& address, const std::string& tags) {
        return OscBytes().String(address).String("," + tags);
    };
    // Gives the bits of a double so that a NaN can be expected exactly, its sign included: a NaN
    // compares unequal even to itself. memcpy is the defined way to read one type's bytes as
    // another.
    const auto bits = [](double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        return b;
    };
    // -9007199254740993 is -(2^53 + 1), which a double cannot hold, so parsing it by way of a
    // double would change the last digit. 010 is 10 and not the octal 8. 1e-50 is too small for a
    // float and becomes 0. "--bundle" is a value where the types still ask for one and an option
    // where they do not, and "--" makes the words after it types and values.
    struct Case {
        std::vector<std::string> arguments;  // after "send"
        Bytes expected;
    } cases[] = {
        {{"127.0.0.1", port, "/arr", "[i]", "1"}, message("/arr", "[i]").Int32(1)},
        {{"127.0.0.1", port, "/s", "s", "[x]"}, message("/s", "s").String("[x]")},
        {{"127.0.0.1", port, "/s", "s", "[a,b]"}, message("/s", "s").String("[a,b]")},
        {{"127.0.0.1", port, "/oct", "ii", "010", "08"}, message("/oct", "ii").Int32(10).Int32(8)},
        {{"127.0.0.1", port, "/h", "h", "-0009007199254740993"}, message("/h", "h").Big64(static_cast<std::uint64_t>(-9007199254740993))},
        {{"127.0.0.1", port, "/f", "fff", "-.5", "-inf", "1e-50"},
         message("/f", "fff").Float(-0.5f).Big32(0xFF800000u).Float(0.0f)},
        {{"127.0.0.1", port, "/d", "dd", "-nan", "-1e300"}, message("/d", "dd").Big64(bits(-std::nan(""))).Big64(bits(-1e300))},
        {{"127.0.0.1", port, "/dash", "s", "--bundle"}, message("/dash", "s").String("--bundle")},
        {{"127.0.0.1", port, "/t", "tt", "18446744073709551615", "00000001.00000002"},
         message("/t", "tt").Big64(~0ull).Big64(0x0000000100000002ull)},
        {{"osc.udp://127.0.0.1:" + port + "/", "/url", "i", "-2"}, message("/url", "i").Int32(-2)},
        {{"osc.udp://localhost:" + port, "/url", "--bundle"}, OscBytes().BundleHeader(1).Element(message("/url", ""))},
        {{"--bundle", "127.0.0.1", port, "/b", "--", "s", "-x"}, OscBytes().BundleHeader(1).Element(message("/b", "s").String("-x"))},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"send"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProcessResult r = Channelhost(arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        Bytes received;
        // The datagram waits in the receiver's queue, so it can be read after the tool has ended.
        // Reading it within the round keeps it from being taken for the next case's.
        ASSERT_TRUE(receiver.Receive(received, 5000)) << label;
        EXPECT_EQ(received, c.expected) << label;
    }
    // Refused, nothing sent: numbers that are not decimal or do not fit their type, time tags
    // with a sign or blanks, URLs of another kind.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"127.0.0.1", port, "/a", "i", "0x10"}, "value 1 (i) \"0x10\": must be a whole number from -2147483648 to 2147483647"},
        {{"127.0.0.1", port, "/a", "i", " 1"}, "value 1 (i) \" 1\": must be a whole number"},
        {{"127.0.0.1", port, "/a", "f", "1e40"}, "value 1 (f) \"1e40\": is beyond the largest float (3.4e38); write inf for an infinity"},
        {{"127.0.0.1", port, "/a", "d", "1e400"}, "value 1 (d) \"1e400\": is beyond the largest double"},
        {{"127.0.0.1", port, "/a", "t", " -1"}, "value 1 (t) \" -1\": must be \"now\", \"immediately\" or a 64-bit time tag"},
        {{"127.0.0.1", port, "/a", "t", "18446744073709551616"}, "value 1 (t) \"18446744073709551616\": must be"},
        {{"osc.unix://127.0.0.1:" + port + "/", "/a"}, "a URL begins with osc.udp://, osc.tcp:// or osc.slip://"},
        {{"127.0.0.1", port, "/a", "i", "1", "2"}, "\"2\" is one value more than the types \"i\" of /a take"},
        {{"127.0.0.1", port, "/a", "--bundel"}, "unknown option --bundel"},
        {{"127.0.0.1", port}, "an OSC address is needed after the destination"},
        {{"127.0.0.1"}, "HOST PORT ADDRESS (or osc.udp://HOST:PORT/ ADDRESS) are needed"},
        {{"127.0.0.1", port, "/a", "i", "1", "/b", "i", "x"}, "message 2 (/b): value 1 (i) \"x\": must be a whole number"},
        {{"127.0.0.1", port, "/a", "--timetag", "soon"}, "--timetag: must be \"now\", \"immediately\" or a 64-bit time tag"},
    };
    // Each case must end with status 2 and a text that starts with the reason.
    // 18446744073709551616 is 2^64, one more than the largest tag accepted above. In the case with
    // /a and /b only the second message is wrong.
    for (const auto& [arguments, why] : refused) {
        std::vector<std::string> all = {"send"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ProcessResult r = Channelhost(all);
        EXPECT_EQ(r.exitCode, 2) << why;
        EXPECT_EQ(r.err.rfind("channelhost send: " + why, 0), 0u) << r.err;
    }
    // One look at the queue after the whole list covers each case in it. That includes the command
    // whose first message was good: nothing may go out until each message has been understood.
    Bytes stray;
    EXPECT_FALSE(receiver.Receive(stray, 100)) << "a refused message is not sent";
}

// ---- record and replay ----

using RecordReplayTest = channelhost_test::TempFolderTest;

// What oscsend sent is recorded with its sender; replayed, oscdump sees the same messages with
// about the spacing they came with (halved at --speed 2).
TEST_F(RecordReplayTest, ARecordingOfOscsendReplaysIntoOscdump) {
    const std::uint16_t recordPort = testing_support::FreeUdpPort();
    const std::string file = folder_ + "/session.pcap";
    ChildProcess record({program, "record", Port(recordPort), file});
    // The recorder is ready once a probe has reached the file.
    testing_support::UdpPeer probe;
    // A pcap file starts with a header of 24 bytes, so a larger file holds at least part of a
    // packet. `exists` has to come first, because `file_size` throws when there is no file. The
    // loop gives up after about 5 seconds.
    for (int i = 0; i < 100 && !(fs::exists(file) && fs::file_size(file) > 24); ++i) {
        probe.SendTo(recordPort, OscBytes().String("/probe").String(","));
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(fs::file_size(file), 24u) << "the recorder wrote its probe";
    const std::vector<std::vector<std::string>> messages = {
        {"/one", "i", "1"}, {"/two", "f", "0.5"}, {"/three", "s", "three"}};
    // The 200 ms after each message give the recording gaps for the replay to keep, and leave the
    // recorder time to take the last one before the signal.
    for (const auto& m : messages) {
        std::vector<std::string> arguments = {oscsend, "127.0.0.1", Port(recordPort)};
        arguments.insert(arguments.end(), m.begin(), m.end());
        ASSERT_EQ(RunTool(arguments).exitCode, 0);
        std::this_thread::sleep_for(200ms);
    }
    record.Signal(SIGINT);
    ProcessResult recorded = record.Finish(10s);
    EXPECT_EQ(recorded.exitCode, 0);
    EXPECT_NE(recorded.err.find("datagrams recorded into " + file), std::string::npos) << recorded.err;

    // The file as libpcap reads it: raw IPv4 packets to the recorder's port, from the senders.
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline(file.c_str(), error);
    ASSERT_TRUE(p) << error;
    pcap_pkthdr* header;
    const u_char* data;
    std::vector<std::string> addresses;
    while (pcap_next_ex(p, &header, &data) == 1) {
        // 28 bytes are an IPv4 header of 20 and a UDP header of 8. The offsets below follow from
        // that: byte 9 is the protocol, 12 the first byte of the source address, 22 and 23 the
        // destination port with the high byte first, and the payload starts at 28.
        ASSERT_GE(header->caplen, 28u);
        EXPECT_EQ(data[9], 17) << "UDP";
        EXPECT_EQ(data[12], 127);
        EXPECT_EQ(data[22] << 8 | data[23], recordPort);
        // An OSC message starts with its address and a zero byte, so building a string from the
        // pointer stops at the end of the address.
        addresses.emplace_back(reinterpret_cast<const char*>(data + 28));
    }
    pcap_close(p);
    // Several probes may have been recorded before the loop above noticed the first one. At least
    // one and the three messages must be there, and only the last three addresses are compared.
    ASSERT_GE(addresses.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(addresses.end() - 3, addresses.end()),
              (std::vector<std::string>{"/one", "/two", "/three"}));

    const std::uint16_t dumpPort = testing_support::FreeUdpPort();
    Listener dump({oscdump, "-L", Port(dumpPort)}, dumpPort);
    ASSERT_TRUE(dump.Ready());
    ProcessResult replayed = Channelhost({"replay", file, "localhost", Port(dumpPort), "--speed", "2"});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    ASSERT_TRUE(dump.WaitFor([](const std::string& l) { return l.find("/three") != std::string::npos; }));
    std::vector<std::string> seen;
    for (const std::string& l : dump.Seen())
        if (l.find("/probe") == std::string::npos) seen.push_back(WithoutSender(l));
    EXPECT_EQ(seen, (std::vector<std::string>{"/one i 1", "/two f 0.500000", "/three s \"three\""}));
}

// The recorded spacing, within a generous bound (the machine may be busy): 150 ms gaps arrive
// about 150 ms apart, and at --speed 3 about 50 ms apart. docs/reliability.md has the measured
// accuracy.
TEST_F(RecordReplayTest, ReplayKeepsTheRecordedSpacingScaledBySpeed) {
    const std::uint16_t recordPort = testing_support::FreeUdpPort();
    const std::string file = folder_ + "/paced.pcap";
    {
        ChildProcess record({program, "record", Port(recordPort), file});
        testing_support::UdpPeer sender;
        for (int i = 0; i < 100 && !(fs::exists(file) && fs::file_size(file) > 24); ++i) {
            sender.SendTo(recordPort, OscBytes().String("/probe").String(","));
            std::this_thread::sleep_for(50ms);
        }
        // Keeps the last probe well apart from the first tick and lets the recorder write what is
        // still on its way.
        std::this_thread::sleep_for(300ms);
        for (int i = 0; i < 4; ++i) {
            sender.SendTo(recordPort, OscBytes().String("/tick").String(",i").Int32(i));
            std::this_thread::sleep_for(150ms);
        }
        record.Signal(SIGINT);
        ASSERT_EQ(record.Finish(10s).exitCode, 0);
    }
    for (double speed : {1.0, 3.0}) {
        // The receiver has its port before the replay starts, so no datagram is sent to a closed
        // one. A new receiver for each speed keeps the two rounds apart.
        testing_support::UdpPeer receiver;
        ChildProcess replay({program, "replay", file, "127.0.0.1", Port(receiver.Port()), "--speed", std::to_string(speed)});
        std::vector<std::chrono::steady_clock::time_point> ticks;
        Bytes bytes;
        // The second byte tells the datagrams apart: 't' for "/tick", 'p' for the probes that were
        // recorded too. The arrival is stamped at once, since the gaps between the stamps are what
        // is measured.
        while (ticks.size() < 4 && receiver.Receive(bytes, 5000))
            if (bytes.size() > 4 && bytes[1] == 't') ticks.push_back(std::chrono::steady_clock::now());
        ASSERT_EQ(ticks.size(), 4u) << "speed " << speed;
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count();
            // At speed 1 a gap may be 110 to 190 ms, at speed 3 it may be 10 to 90 ms around 150 /
            // 3 = 50. The two ranges do not overlap, so a replay that ignored the speed would
            // fail.
            EXPECT_NEAR(gap, 150.0 / speed, 40.0) << "speed " << speed << ", gap " << i;
        }
        EXPECT_EQ(replay.Finish(10s).exitCode, 0);
    }
}

TEST_F(RecordReplayTest, LoopGoesOnUntilCtrlCAndBadFilesAreBadInput) {
    const std::string file = folder_ + "/one.pcap";
    {
        // A recording of two datagrams 20 ms apart, written by hand in the format record writes.
        pcap_t* dead = pcap_open_dead(DLT_RAW, 65535);
        pcap_dumper_t* d = pcap_dump_open(dead, file.c_str());
        for (int i = 0; i < 2; ++i) {
            Bytes payload = OscBytes().String("/loop").String(",i").Int32(i);
            // Room for the IPv4 header (20) and the UDP header (8), zeroed. Filled in are the
            // version and header length, the total length, protocol 17 for UDP and the low byte of
            // the UDP length. With a payload of 16 bytes these lengths are 44 and 24. Addresses,
            // ports and checksums stay 0.
            Bytes packet(28, 0);
            packet[0] = 0x45;
            packet[2] = static_cast<std::uint8_t>((28 + payload.size()) >> 8);
            packet[3] = static_cast<std::uint8_t>(28 + payload.size());
            packet[9] = 17;
            packet[25] = static_cast<std::uint8_t>(8 + payload.size());
            packet.insert(packet.end(), payload.begin(), payload.end());
            pcap_pkthdr h{};
            h.ts.tv_usec = i * 20000;
            h.caplen = h.len = static_cast<bpf_u_int32>(packet.size());
            pcap_dump(reinterpret_cast<u_char*>(d), &h, packet.data());
        }
        pcap_dump_close(d);
        pcap_close(dead);
    }
    testing_support::UdpPeer receiver;
    ChildProcess replay({program, "replay", file, "127.0.0.1", Port(receiver.Port()), "--loop"});
    Bytes bytes;
    int received = 0;
    while (received < 7 && receiver.Receive(bytes, 5000)) ++received;
    // Three passes give 6 datagrams, so the seventh can come only from a fourth pass.
    EXPECT_EQ(received, 7) << "a loop of two goes round more than three times";
    replay.Signal(SIGINT);
    ProcessResult ended = replay.Finish(10s);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_NE(ended.err.find("datagrams sent to 127.0.0.1:" + Port(receiver.Port())), std::string::npos) << ended.err;

    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the replay opens it.
    std::ofstream(folder_ + "/text.pcap") << "not a capture\n";
    for (const std::string& bad : {folder_ + "/text.pcap", folder_ + "/missing.pcap"}) {
        ProcessResult r = Channelhost({"replay", bad, "127.0.0.1", "9"});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_EQ(r.err.rfind("channelhost replay: cannot read " + bad + ": ", 0), 0u) << r.err;
    }
    // A speed divides the recorded gaps, so 0 has no meaning and is refused as bad input.
    EXPECT_EQ(Channelhost({"replay", file, "127.0.0.1", "9", "--speed", "0"}).exitCode, 2);
    ProcessResult unwritable = Channelhost({"record", "9", folder_ + "/no/such/folder.pcap"});
    EXPECT_NE(unwritable.exitCode, 0);
}

// A file-size limit reached while recording is a failed write that record reports, as a full
// disk is, not a signal that kills it (the stop handling of run and of the tools is one).
TEST_F(RecordReplayTest, AFileSizeLimitEndsARecordingWithAFailedWrite) {
    const std::uint16_t recordPort = testing_support::FreeUdpPort();
    const std::string file = folder_ + "/limited.pcap";
    // ulimit -f counts blocks of 1024 bytes: a few datagrams of 300 bytes reach it.
    ChildProcess record({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" record \"$1\" \"$2\"", program, Port(recordPort), file});
    testing_support::UdpPeer sender;
    // This message is 8 + 4 + 284 = 296 bytes. In the file it takes 28 more for the IPv4 and UDP
    // headers and 16 for the pcap record header, 340 in all. After the file's 24 bytes two records
    // end at 704, and a third would end at 1044, beyond the limit of 1024.
    const Bytes datagram = OscBytes().String("/blob").String(",s").String(std::string(280, 'x'));
    for (int i = 0; i < 100 && !(fs::exists(file) && fs::file_size(file) >= 1024); ++i) {
        sender.SendTo(recordPort, datagram);
        std::this_thread::sleep_for(20ms);
    }
    // Reaching the limit exactly is not yet an error; a write beyond it is. These datagrams make
    // sure that the recorder still has something to write.
    for (int i = 0; i < 3; ++i) sender.SendTo(recordPort, datagram);
    // No signal is sent here: the recorder has to end by itself because of the failed write.
    ProcessResult ended = record.Finish(10s);
    // Going over the file-size limit raises SIGXFSZ, which kills a process that does not handle
    // it. A signal of 0 shows that the recorder saw a failed write instead.
    EXPECT_EQ(ended.signal, 0) << "ended by signal " << ended.signal;
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_NE(ended.err.find("channelhost record: cannot write the recording"), std::string::npos) << ended.err;

    // What reached the file replays up to the cut, with a warning, and the replay ends well.
    testing_support::UdpPeer receiver;
    ProcessResult replayed = Channelhost({"replay", file, "127.0.0.1", Port(receiver.Port()), "--speed", "1000"});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_NE(replayed.err.find("channelhost replay: warning: " + file + " is cut short after "), std::string::npos)
        << replayed.err;
    Bytes bytes;
    int received = 0;
    // Reads until half a second passes without a datagram. Each one has to be whole, so the record
    // cut at the limit must not be sent in part. How many reached the file is left open, and the
    // summary must name the same number as was received.
    while (receiver.Receive(bytes, 500)) {
        EXPECT_EQ(bytes, datagram);
        ++received;
    }
    EXPECT_GE(received, 1);
    EXPECT_NE(replayed.err.find(std::to_string(received) + (received == 1 ? " datagram" : " datagrams") + " sent to 127.0.0.1:"),
              std::string::npos)
        << replayed.err;
}

// A disk that cannot take even the file's header ends the recording at once with status 1,
// not with status 0 and an empty file at Ctrl-C.
TEST_F(RecordReplayTest, AHeaderThatCannotBeWrittenIsAFailure) {
    const std::string file = folder_ + "/none.pcap";
    // `sh -c` gives the words after the command to it as $0, $1 and $2: the program, the port and
    // the file. `exec` puts the program in the shell's place, so the signal and the exit status
    // checked below are the program's own.
    ChildProcess record({"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\" record \"$1\" \"$2\"", program,
                         Port(testing_support::FreeUdpPort()), file});
    // Nothing is sent and no signal given during these 5 seconds, so only the failed header can
    // end the recorder. If it is still running, the signal below ends it so that the test can
    // finish and report.
    const bool ended = record.WaitForEndUnread(5s);
    if (!ended) record.Signal(SIGINT);
    ProcessResult r = record.Finish(10s);
    EXPECT_TRUE(ended) << "it went on recording into a file without a header";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("channelhost record: cannot write the recording " + file + ": the disk refused it (File too large)"),
              std::string::npos)
        << r.err;
}

// A capture written by hand in the format record writes: one datagram per entry, at the
// given nanoseconds, over IPv4 or (with `ipv6`) IPv6.
struct Written {
    Bytes payload;
    // Counted from the epoch and written as seconds and a remainder. The stamps need not rise from
    // one entry to the next.
    std::int64_t nanoseconds;
    bool ipv6 = false;
};
// A failed ASSERT returns from this function only, not from the test that called it. It also needs
// the function to return void.
void WriteRecording(const std::string& path, const std::vector<Written>& datagrams) {
    // With nanosecond precision the field `tv_usec` holds nanoseconds, as the remainder stored
    // there below does. The capture length of 262144 is above the largest packet written here.
    pcap_t* dead = pcap_open_dead_with_tstamp_precision(DLT_RAW, 262144, PCAP_TSTAMP_PRECISION_NANO);
    pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
    ASSERT_TRUE(d);
    for (const Written& w : datagrams) {
        const std::size_t udpLength = 8 + w.payload.size();
        // An IPv4 header without options is 20 bytes, an IPv6 header 40. The UDP header follows at
        // once, so its fields are addressed from `header`.
        const std::size_t header = w.ipv6 ? 40 : 20;
        Bytes packet(header + 8, 0);
        if (w.ipv6) {
            packet[0] = 0x60;
            // The IPv6 length field counts what follows the header, while the IPv4 one below
            // counts the header too. The largest IPv4 payload, 65507, gives 20 + 8 + 65507 =
            // 65535, which just fits the 16 bits.
            packet[4] = static_cast<std::uint8_t>(udpLength >> 8);
            packet[5] = static_cast<std::uint8_t>(udpLength);
            packet[6] = 17;
        } else {
            packet[0] = 0x45;
            packet[2] = static_cast<std::uint8_t>((20 + udpLength) >> 8);
            packet[3] = static_cast<std::uint8_t>(20 + udpLength);
            packet[9] = 17;
        }
        packet[header + 4] = static_cast<std::uint8_t>(udpLength >> 8);
        packet[header + 5] = static_cast<std::uint8_t>(udpLength);
        packet.insert(packet.end(), w.payload.begin(), w.payload.end());
        pcap_pkthdr h{};
        // For example 1020000000 becomes 1 second and 20000000 nanoseconds.
        h.ts.tv_sec = static_cast<time_t>(w.nanoseconds / 1000000000);
        h.ts.tv_usec = static_cast<suseconds_t>(w.nanoseconds % 1000000000);
        h.caplen = h.len = static_cast<bpf_u_int32>(packet.size());
        pcap_dump(reinterpret_cast<u_char*>(d), &h, packet.data());
    }
    pcap_dump_close(d);
    pcap_close(dead);
}

// A loop over a capture whose time stamps do not go forward waits a second between passes
// instead of flooding; a speed of 1e-13 stretches a 20 ms gap beyond any wait instead of
// overflowing into no wait at all.
TEST_F(RecordReplayTest, LoopsAndSpeedsWithoutARecordedPaceNeitherFloodNorOverflow) {
    const std::string still = folder_ + "/still.pcap";
    const Bytes payload = OscBytes().String("/same").String(",");
    // The second stamp equals the first and the third is a second earlier, so the gaps are zero
    // and negative and the capture gives a loop no pace of its own.
    WriteRecording(still, {{payload, 5000000000}, {payload, 5000000000}, {payload, 4000000000}});
    {
        testing_support::UdpPeer receiver;
        ChildProcess replay({program, "replay", still, "127.0.0.1", Port(receiver.Port()), "--loop"});
        Bytes bytes;
        ASSERT_TRUE(receiver.Receive(bytes, 5000));
        // The clock starts at the first arrival, not at the start of the process, so the time the
        // program takes to start does not shorten the window.
        const auto start = std::chrono::steady_clock::now();
        int received = 1;
        while (std::chrono::steady_clock::now() - start < 1500ms)
            if (receiver.Receive(bytes, 100)) ++received;
        replay.Signal(SIGINT);
        ProcessResult ended = replay.Finish(10s);
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        // Three at once, a second, three more: six in the first 1.5 s (a busy machine may see
        // the third pass start too).
        EXPECT_GE(received, 6);
        // The upper bound is what catches flooding: passes without a wait between them would bring
        // far more than 9 datagrams in this time.
        EXPECT_LE(received, 9);
    }
    const std::string paced = folder_ + "/paced.pcap";
    // The stamps are 20 ms apart. Divided by 1e-13 that is 2e11 seconds, or 2e20 nanoseconds, and
    // a signed 64-bit count ends near 9.2e18. An unchecked conversion could turn the wait into a
    // negative one.
    WriteRecording(paced, {{payload, 1000000000}, {payload, 1020000000}});
    testing_support::UdpPeer receiver;
    ChildProcess replay({program, "replay", paced, "127.0.0.1", Port(receiver.Port()), "--speed", "1e-13"});
    Bytes bytes;
    EXPECT_TRUE(receiver.Receive(bytes, 5000)) << "the first datagram goes at once";
    EXPECT_FALSE(receiver.Receive(bytes, 1000)) << "the second is due in some 6000 years";
    replay.Signal(SIGINT);
    ProcessResult ended = replay.Finish(10s);
    EXPECT_EQ(ended.exitCode, 0);
    // The stop arrives in the middle of that long wait, and the summary must still come and count
    // only the datagram that went out.
    EXPECT_NE(ended.err.find("1 datagram sent to 127.0.0.1:"), std::string::npos) << ended.err;
}

// An IPv6 datagram larger than IPv4 can carry is left out with a count; the rest is sent and
// the summary comes as always.
TEST_F(RecordReplayTest, ADatagramTooLargeForIpv4IsLeftOutAndTheReplayGoesOn) {
    const std::string file = folder_ + "/v6.pcap";
    const Bytes small = OscBytes().String("/small").String(",");
    // 65508 is one byte more than UDP over IPv4 can carry and 65507 exactly the most. The first
    // two come from IPv6 packets, yet the small one is sent over IPv4 like the last, since only
    // the payload is passed on.
    WriteRecording(file, {{Bytes(65508, '/'), 1000, true}, {small, 2000, true}, {Bytes(65507, '/'), 3000}});
    testing_support::UdpPeer receiver;
    // The replay runs to its end before the first read, so the queue has to hold both datagrams,
    // one of them of the largest size.
    receiver.SetReceiveQueue(1 << 20);
    ProcessResult r = Channelhost({"replay", file, "127.0.0.1", Port(receiver.Port())});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("1 datagram of " + file + " is larger than the 65507 bytes UDP carries over IPv4; left out"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("2 datagrams sent to 127.0.0.1:"), std::string::npos) << r.err;
    Bytes bytes;
    ASSERT_TRUE(receiver.Receive(bytes, 5000));
    // The small datagram arriving first shows that the one before it was left out whole, not sent
    // in a shortened form.
    EXPECT_EQ(bytes, small);
    ASSERT_TRUE(receiver.Receive(bytes, 5000));
    EXPECT_EQ(bytes.size(), 65507u);
}

// ---- forward ----

// A tee: every datagram, whatever it holds (empty, not OSC, the largest UDP carries), reaches
// each destination unchanged, and the recording has them all.
TEST_F(RecordReplayTest, ForwardPassesEveryDatagramOnUnchangedToEachDestinationAndRecordsThem) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    testing_support::UdpPeer first;
    testing_support::UdpPeer second;
    first.SetReceiveQueue(1 << 20);
    second.SetReceiveQueue(1 << 20);
    const std::string file = folder_ + "/tee.pcap";
    // One destination is written as HOST:PORT and the other as a URL. The summary below names both
    // as address and port, in the order given here.
    ChildProcess forward({program, "forward", Port(port), "127.0.0.1:" + Port(first.Port()),
                          "osc.udp://127.0.0.1:" + Port(second.Port()) + "/", "--record", file});
    testing_support::UdpPeer sender;
    const Bytes probe = OscBytes().String("/probe").String(",");
    Bytes bytes;
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        // Probes are repeated until the first destination gets one. The others may reach both
        // destinations and the recording, which is why the checks below pass over them.
        sender.SendTo(port, probe);
        ready = first.Receive(bytes, 50);
    }
    ASSERT_TRUE(ready);
    // None of these equals the probe, or the loop below would pass over it. With 1519 bytes the
    // last one is just above the 1518 a channel reads, a limit that must not apply to forwarding.
    const std::vector<Bytes> datagrams = {Bytes{}, Bytes{0xFF}, OscBytes().String("/a").String(",i").Int32(5),
                                          Bytes(65507, 0x2F), Bytes(1519, 0x23)};
    for (const Bytes& d : datagrams) ASSERT_TRUE(sender.SendTo(port, d));
    // While the first destination is read, the second one's datagrams wait in its queue, so the
    // larger queue set above matters most for that one.
    for (testing_support::UdpPeer* to : {&first, &second}) {
        for (const Bytes& d : datagrams) {
            // Probes sent while the forwarder started come first, some perhaps still on the way.
            do ASSERT_TRUE(to->Receive(bytes, 5000));
            while (bytes == probe);
            EXPECT_EQ(bytes, d) << "datagram of " << d.size() << " bytes";
        }
    }
    forward.Signal(SIGINT);
    ProcessResult ended = forward.Finish(10s);
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    std::string to = "127.0.0.1:" + Port(first.Port()) + ", 127.0.0.1:" + Port(second.Port());
    EXPECT_NE(ended.err.find(" datagrams passed on to " + to + " and recorded into " + file + "\n"), std::string::npos)
        << ended.err;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_open_offline(file.c_str(), error);
    ASSERT_TRUE(p) << error;
    pcap_pkthdr* header;
    const u_char* data;
    std::vector<std::size_t> sizes;
    while (pcap_next_ex(p, &header, &data) == 1) sizes.push_back(header->caplen - 28);
    pcap_close(p);
    // The probes come first in the file and their number varies, so the sizes are compared from
    // the end. The sizes are the captured length without the 28 bytes of IPv4 and UDP headers.
    ASSERT_GE(sizes.size(), datagrams.size());
    for (std::size_t i = 0; i < datagrams.size(); ++i)
        EXPECT_EQ(sizes[sizes.size() - datagrams.size() + i], datagrams[i].size());

    EXPECT_EQ(Channelhost({"forward", Port(port), "127.0.0.1"}).exitCode, 2) << "a destination without its port";
    EXPECT_EQ(Channelhost({"forward", Port(port)}).exitCode, 2) << "no destination";
}

// ---- a running count on a terminal ----

// Runs the program on a pseudo-terminal, as a user at a terminal does; `act` runs once it has
// started. Returns what the terminal showed.
std::string OnTerminal(const std::vector<std::string>& arguments, const std::function<void()>& act, int stopSignal) {
    int master = -1;
    // forkpty gives the child the terminal as its standard input, output and error, so the program
    // finds a terminal there. What it writes is read from `master`.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        // execv takes pointers to non-const characters but does not change them. They point into
        // `arguments`, which lives until the program replaces the child.
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. `_exit` ends the child without running the exit handlers it
        // inherited from the test process.
        _exit(127);
    }
    std::string shown;
    // Collects output until the limit has passed. The poll of 50 ms keeps it from blocking for
    // longer on a quiet terminal, and a read of 0 or an error means the other side is closed, so
    // it returns early.
    const auto read = [&](std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        char chunk[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd waiting{master, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0) return;
            shown.append(chunk, static_cast<std::size_t>(n));
        }
    };
    read(300ms);
    act();
    read(1000ms);
    // The program may already have ended by itself. It is not collected until waitpid below, so
    // its number cannot have gone to another process and the signal then has no effect.
    kill(pid, stopSignal);
    // Goes on reading while the program ends, since its summary is written only then.
    read(1000ms);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return shown;
}

TEST_F(RecordReplayTest, RecordAndReplayShowARunningCountOnATerminal) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    const std::string file = folder_ + "/counted.pcap";
    testing_support::UdpPeer sender;
    // No probe is sent to find out whether the recorder is ready, because it would be counted. The
    // 300 ms that OnTerminal reads before `act` are its time to start, and the pauses between the
    // messages let the count be drawn at 1 before it reaches 3.
    const std::string recorded = OnTerminal({program, "record", Port(port), file}, [&] {
        for (int i = 0; i < 3; ++i) {
            sender.SendTo(port, OscBytes().String("/n").String(",i").Int32(i));
            std::this_thread::sleep_for(300ms);
        }
    }, SIGINT);
    EXPECT_NE(recorded.find("\rchannelhost record: 1 datagram recorded"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\rchannelhost record: 3 datagrams recorded"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("channelhost record: 3 datagrams recorded into " + file), std::string::npos) << recorded;

    testing_support::UdpPeer receiver;
    // Nothing has to be done while it runs. The recording is about 600 ms long, less than the 1.3
    // seconds before the signal, so the replay can send its three datagrams and end by itself.
    const std::string replayed =
        OnTerminal({program, "replay", file, "127.0.0.1", Port(receiver.Port())}, [] {}, SIGINT);
    EXPECT_NE(replayed.find("\rchannelhost replay: 1 datagram sent"), std::string::npos) << replayed;
    EXPECT_NE(replayed.find("channelhost replay: 3 datagrams sent to 127.0.0.1:"), std::string::npos) << replayed;
    // Without a terminal, only the summary.
    ProcessResult plain = Channelhost({"replay", file, "127.0.0.1", Port(receiver.Port()), "--speed", "100"});
    // A carriage return marks a count redrawn in place. Written into a pipe or a file it would
    // only litter the text, so none may appear there.
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
}

// ---- examples/remap.json: oscsend in, oscdump out ----

TEST(RemapExample, AFaderIsMatchedScaledAndSentOnAsVolume) {
    const std::uint16_t in = testing_support::FreeUdpPort();
    const std::uint16_t out = testing_support::FreeUdpPort();
    std::ifstream file(std::string(TOOLKIT_SOURCE_DIR) + "/examples/remap.json");
    nlohmann::json graph = nlohmann::json::parse(file);
    // The example's fixed ports are replaced by free ones: the port the graph listens on in
    // "catch" and the port it sends to in "fling". The rest of the example is used as it stands.
    for (auto& c : graph["channels"]) {
        if (c["name"] == "catch") c["children"]["1"] = in;
        if (c["name"] == "fling") c["children"]["1"] = out;
    }
    char pattern[] = "/tmp/remap-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/remap.json";
    // The temporary stream closes at the end of the statement, so the graph is completely written
    // before the program reads it.
    std::ofstream(path) << graph.dump(2);

    Listener dump({oscdump, "-L", Port(out)}, out);
    ASSERT_TRUE(dump.Ready());
    ChildProcess host({program, "run", path, "--quiet"});
    // The graph is running once a fader sent again and again comes out.
    bool running = false;
    // 0.01 must come out as 1, which shows the factor of 100 that the values below rely on. The
    // value is sent again until the whole way from oscsend to oscdump works.
    for (int i = 0; i < 50 && !running; ++i) {
        RunTool({oscsend, "127.0.0.1", Port(in), "/1/fader1", "f", "0.01"});
        running = dump.WaitFor([](const std::string& l) { return l.find("/volume f 1.000000") != std::string::npos; }, 200ms);
    }
    ASSERT_TRUE(running);
    // The number of warm-up lines so far. The comparison below starts after them.
    const std::size_t before = dump.Seen().size();
    // Another control passes by; the fader's values come out scaled, an int32 too, in order, and
    // a burst sent faster than the frames is taken whole, each value handed on.
    RunTool({oscsend, "127.0.0.1", Port(in), "/1/fader2", "f", "0.7"});
    RunTool({oscsend, "127.0.0.1", Port(in), "/1/fader1", "f", "0.5"});
    RunTool({oscsend, "127.0.0.1", Port(in), "/1/fader1", "i", "1"});
    testing_support::UdpPeer burst;
    // The values 0.00 to 0.19 must come out as 0 to 19. They come from one socket in quick
    // succession, and the wait for 19 below ends once the last of them is through.
    for (int i = 0; i < 20; ++i) burst.SendTo(in, OscBytes().String("/1/fader1").String(",f").Float(static_cast<float>(i) / 100));
    ASSERT_TRUE(dump.WaitFor([](const std::string& l) { return l.find("/volume f 19.000000") != std::string::npos; }));
    std::vector<std::string> seen = dump.Seen();
    std::vector<std::string> after;
    for (std::size_t i = before; i < seen.size(); ++i) after.push_back(WithoutSender(seen[i]));
    // 22 lines are the values 50 and 100 and the 20 of the burst. A line for /1/fader2, or a value
    // of the burst merged with another, would change the count.
    ASSERT_EQ(after.size(), 22u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[0], "/volume f 50.000000");
    EXPECT_EQ(after[1], "/volume f 100.000000");
    // "/volume f " is 10 characters long, so the number starts there. The small tolerance allows
    // for i / 100 not being exact as a float before it is scaled back.
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(std::stod(after[static_cast<std::size_t>(2 + i)].substr(10)), i, 1e-4) << i;
    host.Signal(SIGINT);
    EXPECT_EQ(host.Finish(10s).exitCode, 0);
    dump.Stop();
    // With an error code `remove_all` does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
