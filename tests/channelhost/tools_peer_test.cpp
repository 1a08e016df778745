// The tools against two more independent peers: osc.js (npm), which reads what send writes and
// writes what the monitor reads, and tshark, which sees on the wire what send sent and when the
// monitor says it arrived. A peer this machine lacks skips its test, saying why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/channelhost/temp_folder_test.h"
#include "tests/channelhost/tools_cli_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tools_cli;
using nlohmann::json;
using PeerTest = channelhost_test::TempFolderTest;

const std::string oscJs = std::string(TOOLKIT_SOURCE_DIR) + "/.cache/peers/node_modules";
const std::string peerScript = std::string(TOOLKIT_SOURCE_DIR) + "/tests/channelhost/osc_js_peer.js";

bool Found(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

TEST_F(PeerTest, OscJsReadsWhatSendWritesAndTheMonitorReadsWhatOscJsWrites) {
    const std::string node = OnPath("node");
    if (!Found(node) || !fs::exists(oscJs + "/osc/package.json"))
        GTEST_SKIP() << "no node or no osc.js in " << oscJs << " (scripts/bootstrap test installs it where npm is)";
    const std::string message = folder_ + "/message.osc";
    const std::string bundle = folder_ + "/bundle.osc";
    ASSERT_EQ(Channelhost({"send", "file://" + message, "/a", "ifsbdhtTFNcrm", "-5", "0.5", "h\xC3\xA9", "0a0b", "0.1", "-9",
                           "0x0000000100000002", "x", "ff008040", "00904060"})
                  .exitCode,
              0);
    ASSERT_EQ(Channelhost({"send", "file://" + bundle, "/one", "i", "1", "/two", "--timetag", "0xeed6a88a80000000"}).exitCode, 0);
    const ProcessResult m = RunTool({node, peerScript, oscJs, "decode", message});
    ASSERT_EQ(m.exitCode, 0) << m.err;
    const json read = json::parse(m.out);
    EXPECT_EQ(read["address"], "/a");
    const json expected = json::parse(R"([
        {"type": "i", "value": -5}, {"type": "f", "value": 0.5}, {"type": "s", "value": "h\u00e9"},
        {"type": "b", "value": [10, 11]}, {"type": "d", "value": 0.1},
        {"type": "h", "value": {"low": -9, "high": -1, "unsigned": false}},
        {"type": "t", "value": {"raw": [1, 2], "native": -2208988799000}},
        {"type": "T", "value": true}, {"type": "F", "value": false}, {"type": "N", "value": null},
        {"type": "c", "value": "x"}, {"type": "r", "value": {"r": 255, "g": 0, "b": 128, "a": 0.25098039215686274}},
        {"type": "m", "value": [0, 144, 64, 96]}])");
    EXPECT_EQ(read["args"], expected);
    const ProcessResult b = RunTool({node, peerScript, oscJs, "decode", bundle});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(json::parse(b.out), json::parse(R"({"timeTag": {"raw": [4007045258, 2147483648], "native": 1798056458500},
        "packets": [{"address": "/one", "args": [{"type": "i", "value": 1}]}, {"address": "/two", "args": []}]})"));

    const std::uint16_t port = testing_support::FreeUdpPort();
    Listener monitor({program, "monitor", Port(port), "--json", "--time", "none"}, port);
    ASSERT_TRUE(monitor.Ready());
    const ProcessResult sent = RunTool({node, peerScript, oscJs, "send", Port(port)});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(monitor.WaitForCount(3));
    std::vector<json> lines;
    for (const std::string& l : monitor.Seen()) {
        json j = json::parse(l);
        j.erase("from");
        lines.push_back(j);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], json::parse(R"({"address": "/js/all", "types": "ifsbdTNc",
        "args": [-5, 0.5, "h\u00e9", {"blob": "010203"}, 0.1, true, null, {"char": "q"}]})"));
    const std::uint64_t tag = 0xEED6A88A80000000u;
    EXPECT_EQ(lines[1], json::parse(R"({"address": "/js/one", "types": "i", "args": [1], "bundle": [")" +
                                    std::to_string(tag) + R"("]})"));
    EXPECT_EQ(lines[2]["address"], "/js/two");
    monitor.Stop();
}

// tshark on the test's own port: the bundle of several messages send made, and an IPv6 one, as
// Wireshark's OSC dissector reads them; and the monitor's arrival times beside the capture's.
TEST(TsharkPeer, SeesSendsBundlesAndTheMonitorsArrivalTimes) {
    const std::string tshark = OnPath("tshark");
    if (!Found(tshark)) GTEST_SKIP() << "no tshark (scripts/bootstrap test installs it)";
    const std::uint16_t port = testing_support::FreeUdpPort();
    Listener monitor({program, "monitor", Port(port), "--json", "--time", "unix"}, port);
    ASSERT_TRUE(monitor.Ready());
    // -l: each packet's line at once; what it says on stderr goes to the same pipe, so that its
    // "Capture started" shows it is ready (its "Capturing on" comes a moment before that).
    ChildProcess capture({"/bin/sh", "-c",
                          "exec \"$0\" -l -i lo -f \"udp dst port $1\" -c 2 -a duration:20 --enable-heuristic osc_udp -T fields "
                          "-e frame.time_epoch -e ip.src -e ipv6.src -e osc.bundle.timetag -e osc.message.header.path "
                          "-e osc.message.int32 -E separator=/t 2>&1",
                          tshark, Port(port)});
    if (!capture.WaitForLine([](const std::string& l) { return l.find("Capture started") != std::string::npos; }, 15s))
        GTEST_SKIP() << "tshark cannot capture on lo here (it needs the right to): " << capture.OutSoFar();
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(Channelhost({"send", "127.0.0.1", Port(port), "/a", "i", "1", "/b", "i", "2", "--timetag", "0xeed6a88a80000000"})
                  .exitCode,
              0);
    ASSERT_EQ(Channelhost({"send", "::1", Port(port), "/six", "i", "6"}).exitCode, 0);
    const ProcessResult captured = capture.Finish(25s);
    ASSERT_TRUE(monitor.WaitForCount(3));
    std::vector<std::vector<std::string>> packets;
    for (const std::string& l : Lines(captured.out)) {
        // A packet's line is its fields; the others are what tshark says ("2 packets captured").
        if (l.find('\t') == std::string::npos || !std::isdigit(static_cast<unsigned char>(l[0]))) continue;
        std::vector<std::string> fields;
        std::stringstream in(l);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        fields.resize(6);
        packets.push_back(fields);
    }
    ASSERT_EQ(packets.size(), 2u) << captured.out;
    EXPECT_EQ(packets[0][1], "127.0.0.1");
    EXPECT_EQ(packets[0][3], "Dec 23, 2026 20:07:38.500000000 UTC");
    EXPECT_EQ(packets[0][4], "/a,/b");
    EXPECT_EQ(packets[0][5], "1,2");
    EXPECT_EQ(packets[1][2], "::1");
    EXPECT_EQ(packets[1][4], "/six");
    EXPECT_EQ(packets[1][5], "6");
    // The monitor's lines: two for the bundle, one for /six, each with its arrival time, which is
    // the capture's within a few milliseconds (the capture sees it leave, the monitor arrive).
    const std::vector<std::string> seen = monitor.Seen();
    ASSERT_EQ(seen.size(), 3u);
    const double times[3] = {std::atof(packets[0][0].c_str()), std::atof(packets[0][0].c_str()),
                             std::atof(packets[1][0].c_str())};
    for (std::size_t i = 0; i < 3; ++i) {
        const json line = json::parse(seen[i]);
        ASSERT_TRUE(line["time"].is_number()) << seen[i];
        EXPECT_LT(std::fabs(line["time"].get<double>() - times[i]), 0.02) << seen[i];
    }
    monitor.Stop();
}

}  // namespace
