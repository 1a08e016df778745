#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channelhost/tools/net_address.h"
#include "channelhost/tools/osc_describe.h"
#include "channelhost/tools/packet_io.h"

namespace CLI {
class App;
}

// The OSC tools of channelhost: monitor, send, record, replay and forward. Each is an ordinary program
// around a socket (it blocks, allocates and may throw) and never a channel.
namespace channelhost::tools {

struct MonitorOptions {
    ListenAddress where;
    ListenOptions listen;
    bool json = false;
    TimeForm time = TimeForm::utc;
    std::string match;  // an OSC address pattern: only the messages it matches are shown
};
// Prints one line per message arriving on the port until Ctrl-C; exit code.
int Monitor(const MonitorOptions& options);

// One message as the command line gives it: the address, the type tags, one text per value.
struct MessageWords {
    std::string address;
    std::string types;               // tag characters, as oscsend takes them
    std::vector<std::string> values;  // one per tag that takes one
};

struct SendOptions {
    Destination to;
    // Instead of a socket: "-" writes the datagram to stdout, a path (file://PATH) into that file.
    std::string output;
    std::vector<MessageWords> messages;
    bool bundle = false;   // several messages are always one bundle
    std::string timeTag;   // the bundle's time tag as t takes it ("now", a number, ...); empty: immediately
    std::string file;      // a file of monitor lines (text or JSON) to send with their timing; "-": stdin
    double speed = 1.0;    // of a file's timing: 2 sends twice as fast, 0 without pauses
    bool help = false;     // -h or --help stood where an option may
};
// `send`'s arguments after the command's name, read as oscsend reads its own: HOST PORT (or one
// URL, or "-"), then each message's address, types and exactly one value per tag that takes
// one, each taken as it stands ("[x]", "-.5", "--x", "-h" are values there). Options may stand
// where no value is due; "--" ends them. ToolError (exit 2) for what does not fit.
SendOptions ParseSendArguments(const std::vector<std::string>& arguments);
// The datagram of one message, or of a bundle of the messages (with `bundle`, or when there are
// several) with `timeTag`; ToolError (exit 2) for types and values that do not fit.
std::vector<std::uint8_t> BuildMessage(const SendOptions& options);
// The time tag a value of type t (or --timetag) gives: "now", "immediately", a decimal number,
// "0x" and 16 hex digits, or oscdump's SECONDS.FRACTION in hex; ToolError (exit 2) for others.
std::uint64_t TimeTagValue(const std::string& text, const std::string& label);
int Send(const SendOptions& options);
// `send` with its arguments after the command's name, as the command line runs it: help when
// asked for (`help` gives its text), a line and the exit code for a failure.
int RunSend(const std::vector<std::string>& arguments, const std::function<std::string()>& help);
// The same, building the help only when it is asked for: a send need not set up the other
// commands' options.
int RunSend(const std::vector<std::string>& arguments);

// Keeps every packet arriving on `where`, with its arrival time and sender, in a pcap file.
int Record(const ListenAddress& where, const ListenOptions& listen, const std::string& path);

struct ForwardOptions {
    ListenAddress where;
    ListenOptions listen;
    std::vector<Destination> to;
    std::string recordPath;  // empty: none
    double maxRate = 0;      // packets a second passed on at most; 0: no cap
};
// Passes every packet arriving on the port on to each destination unchanged, until Ctrl-C.
int Forward(const ForwardOptions& options);

struct ReplayOptions {
    std::string path;
    std::string host;
    std::uint16_t port = 0;
    double speed = 1.0;  // 2: twice as fast
    bool loop = false;   // again from the start, until Ctrl-C
};
int Replay(const ReplayOptions& options);

// Writes what the listener has to say about its streams to stderr, a line each.
void PrintNotices(const char* tool, PacketListener& listener);

// The OSC tools' five commands on channelhost's command line (the graph's are
// graph_commands.h). Construct before parsing; after it, Run() runs the one chosen, if Chosen().
class ToolCommands {
public:
    explicit ToolCommands(CLI::App& app);
    // True when the command line is one the tools read themselves, before CLI11 sees it: `send`,
    // whose values are not options or lists whatever they look like ("-.5", "[x]", "-h"). Run()
    // then runs it.
    bool TakeCommandLine(int argc, char** argv);
    bool Chosen() const;
    int Run();
    std::string SendHelp() const;

private:
    CLI::App* monitor_;
    CLI::App* send_;
    CLI::App* record_;
    CLI::App* replay_;
    CLI::App* forward_;
    std::string port_;
    std::string host_;
    std::string path_;
    std::string timeForm_ = "utc";
    MonitorOptions monitorOptions_;
    ReplayOptions replayOptions_;
    ForwardOptions forwardOptions_;
    ListenOptions listen_;
    std::vector<std::string> destinations_;
    // For send's help only: CLI11 never reads send's command line.
    std::vector<std::string> sendWords_;
    std::string sendText_;
    bool sendFlag_ = false;
    std::vector<std::string> rawSend_;    // the arguments of a `send` taken before parsing
    bool sendTaken_ = false;
    bool lineBuffered_ = false;
};

}  // namespace channelhost::tools
