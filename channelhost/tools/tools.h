#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "channelhost/tools/udp.h"

namespace CLI {
class App;
}

// The OSC tools of channelhost: monitor, send, record, replay and forward. Each is an ordinary program
// around a UDP socket (it blocks, allocates and may throw) and never a channel.
namespace channelhost::tools {

struct MonitorOptions {
    std::uint16_t port = 0;
    ListenOptions listen;
    bool json = false;
    std::string match;  // an OSC address pattern: only the messages it matches are shown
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
// `send`'s arguments after the command's name, read as oscsend reads its own: HOST PORT (or one
// osc.udp://HOST:PORT/ URL), ADDRESS, the types, then exactly one value per tag that takes one,
// each taken as it stands ("[x]", "-.5", "--x" are values there). --bundle may stand before the
// types or after the values; "--" ends the options. ToolError (exit 2) for what does not fit.
SendOptions ParseSendArguments(const std::vector<std::string>& arguments);
// The datagram that `send` sends; ToolError (exit 2) for types and values that do not fit.
std::vector<std::uint8_t> BuildMessage(const SendOptions& options);
int Send(const SendOptions& options);

// Keeps every datagram arriving on `port`, with its arrival time and sender, in a pcap file.
int Record(std::uint16_t port, const ListenOptions& listen, const std::string& path);

struct ForwardOptions {
    std::uint16_t port = 0;
    ListenOptions listen;
    std::vector<Destination> to;
    std::string recordPath;  // empty: none
};
// Passes every datagram arriving on the port on to each destination unchanged, until Ctrl-C.
int Forward(const ForwardOptions& options);

struct ReplayOptions {
    std::string path;
    std::string host;
    std::uint16_t port = 0;
    double speed = 1.0;  // 2: twice as fast
    bool loop = false;   // again from the start, until Ctrl-C
};
int Replay(const ReplayOptions& options);

// The OSC tools' five commands on channelhost's command line (the graph's are
// graph_commands.h). Construct before parsing; after it, Run() runs the one chosen, if Chosen().
class ToolCommands {
public:
    explicit ToolCommands(CLI::App& app);
    // True when the command line is one the tools read themselves, before CLI11 sees it: `send`,
    // whose values are not options or lists whatever they look like ("-.5", "[x]"). Run() then
    // runs it.
    bool TakeCommandLine(int argc, char** argv);
    bool Chosen() const;
    int Run();

private:
    CLI::App* monitor_;
    CLI::App* send_;
    CLI::App* record_;
    CLI::App* replay_;
    CLI::App* forward_;
    std::string port_;
    std::string host_;
    std::string path_;
    MonitorOptions monitorOptions_;
    SendOptions sendOptions_;
    ReplayOptions replayOptions_;
    ForwardOptions forwardOptions_;
    ListenOptions listen_;
    std::vector<std::string> destinations_;
    std::vector<std::string> typesAndValues_;
    std::vector<std::string> rawSend_;  // the arguments of a `send` taken before parsing
    bool sendTaken_ = false;
};

}  // namespace channelhost::tools
