#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The OSC tools of channelhost: monitor, send, record and replay. Each is an ordinary program
// around a UDP socket (it blocks, allocates and may throw) and never a channel.
namespace channelhost::tools {

struct MonitorOptions {
    std::uint16_t port = 0;
    bool json = false;
};
// Prints one line per message arriving on the port until Ctrl-C; exit code.
int Monitor(const MonitorOptions& options);

struct SendOptions {
    std::string host;
    std::uint16_t port = 0;
    std::string address;
    std::string types;               // tag characters, as oscsend takes them
    std::vector<std::string> values;  // one per tag that takes a value
    bool bundle = false;              // wrap the message in a bundle to be done immediately
};
// The datagram that `send` sends; ToolError (exit 2) for types and values that do not fit.
std::vector<std::uint8_t> BuildMessage(const SendOptions& options);
int Send(const SendOptions& options);

// Keeps every datagram arriving on `port`, with its arrival time and sender, in a pcap file.
int Record(std::uint16_t port, const std::string& path);

struct ReplayOptions {
    std::string path;
    std::string host;
    std::uint16_t port = 0;
    double speed = 1.0;  // 2: twice as fast
    bool loop = false;   // again from the start, until Ctrl-C
};
int Replay(const ReplayOptions& options);

// The OSC tools' four commands on channelhost's command line (the graph's are
// graph_commands.h). Construct before parsing; after it, Run() runs the one chosen, if Chosen().
class ToolCommands {
public:
    explicit ToolCommands(CLI::App& app);
    bool Chosen() const;
    int Run();

private:
    CLI::App* monitor_;
    CLI::App* send_;
    CLI::App* record_;
    CLI::App* replay_;
    std::string port_;
    std::string host_;
    std::string path_;
    MonitorOptions monitorOptions_;
    SendOptions sendOptions_;
    ReplayOptions replayOptions_;
    std::vector<std::string> typesAndValues_;
};

}  // namespace channelhost::tools
