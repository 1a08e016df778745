#pragma once
// What the tests of the built tools share: the program, liblo's tools on the PATH, a listener
// known to be listening, and the lines it printed.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/channelhost/child_process.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/udp_peer.h"

namespace tools_cli {

using channelhost_test::ChildProcess;
using channelhost_test::ProcessResult;
using channelhost_test::RunProcess;
using testing_support::Bytes;
using testing_support::OscBytes;
using namespace std::chrono_literals;

inline const std::string program = CHANNELHOST_PATH;

// liblo's tools, found on the PATH (the child process is started without a shell).
inline std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}
inline const std::string oscsend = OnPath("oscsend");
inline const std::string oscdump = OnPath("oscdump");

inline ProcessResult RunTool(std::vector<std::string> arguments) { return RunProcess(arguments, 30s); }

inline ProcessResult Channelhost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    return RunTool(arguments);
}

// The monitor's arrival time as it writes it by default, in UTC to the microsecond.
inline const std::regex utcTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");

// A line without its arrival time and sender, the first words ("2027-01-03T10:54:09.123456Z
// 127.0.0.1:50123 /a i 1" gives "/a i 1").
inline std::string WithoutSender(const std::string& line) {
    std::size_t blank = line.find(' ');
    if (blank != std::string::npos && std::regex_match(line.substr(0, blank), utcTime)) blank = line.find(' ', blank + 1);
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A program that listens on a port (channelhost monitor, oscdump), known to be listening once
// a probe sent to it has come out as a line.
class Listener {
public:
    explicit Listener(const std::vector<std::string>& arguments, std::uint16_t port) : process_(arguments), port_(port) {
        const Bytes probe = OscBytes().String("/ready").String(",");
        for (int attempt = 0; attempt < 100 && !ready_; ++attempt) {
            peer_.SendTo(port_, probe);
            ready_ = WaitFor([](const std::string& l) { return l.find("/ready") != std::string::npos; }, 100ms);
        }
        readyLines_ = offered_;
    }
    bool Ready() const { return ready_; }
    // Waits until a new line satisfies `wanted`.
    bool WaitFor(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit = 10s) {
        return process_.WaitForLine(
            [&](const std::string& l) {
                ++offered_;
                return wanted(l);
            },
            limit);
    }
    // Waits until `count` lines have come since it was ready (at most 20 s).
    bool WaitForCount(std::size_t count) {
        const std::size_t target = readyLines_ + count;
        return offered_ >= target || WaitFor([&](const std::string&) { return offered_ >= target; }, 20s);
    }
    // The lines since it was ready, probes left out.
    std::vector<std::string> Seen() const {
        std::vector<std::string> all = Lines(process_.OutSoFar());
        std::vector<std::string> out;
        for (std::size_t i = readyLines_; i < all.size(); ++i)
            if (all[i].find("/ready") == std::string::npos) out.push_back(all[i]);
        return out;
    }
    ProcessResult Stop() {
        process_.Signal(SIGINT);
        return process_.Finish(10s);
    }
    testing_support::UdpPeer& Peer() { return peer_; }

private:
    ChildProcess process_;
    std::uint16_t port_;
    testing_support::UdpPeer peer_;
    bool ready_ = false;
    std::size_t offered_ = 0;     // lines looked at so far, each once
    std::size_t readyLines_ = 0;  // lines up to the one that showed it was ready
};

inline std::string Port(std::uint16_t port) { return std::to_string(port); }

}  // namespace tools_cli
