#include <CLI/CLI.hpp>

#include <cstdio>

#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"

namespace channelhost::tools {

namespace {

void AddListenOptions(CLI::App* command, ListenOptions& listen) {
    command->add_option("--bind", listen.bind, "Listen on this local IPv4 address only (or join the group on its interface)");
    command->add_option("--multicast", listen.multicast, "Join this IPv4 multicast group (224.0.0.0 to 239.255.255.255)");
}

}  // namespace

ToolCommands::ToolCommands(CLI::App& app) {
    monitor_ = app.add_subcommand("monitor", "Print every OSC message arriving on a UDP port, one line each, until Ctrl-C");
    monitor_->add_option("PORT", port_, "The UDP port to listen on")->required();
    monitor_->add_flag("--json", monitorOptions_.json, "One JSON object per line instead of text");
    monitor_->add_option("--match", monitorOptions_.match,
                         "Show only the messages whose address matches this OSC address pattern, such as /1/fader*");
    AddListenOptions(monitor_, listen_);
    monitor_->footer(
        "A line: the sender, the time tags of the bundles around the message (\"#bundle TIME (+S s)\", "
        "outermost first), the address, the type tags and the arguments. A datagram that is not OSC, "
        "is broken or cut, or is larger than the 1518 bytes a channel reads gets one \"error:\" line "
        "with its first bytes in hex.");

    send_ = app.add_subcommand("send", "Send one OSC message, as oscsend does");
    send_->add_option("HOST", sendOptions_.host, "Host name or IPv4 address, or osc.udp://HOST:PORT/ without PORT")
        ->required();
    send_->add_option("PORT", port_, "UDP port")->required();
    send_->add_option("ADDRESS", sendOptions_.address, "OSC address, such as /1/fader1")->required();
    send_->add_option("TYPES_AND_VALUES", typesAndValues_,
                      "Type tags (i f s b h t d S c r m T F N I, [ ] for arrays), then one value per tag that takes one");
    send_->add_flag("--bundle", sendOptions_.bundle, "Wrap the message in a bundle to be done immediately");
    send_->footer(
        "Values: i and h whole numbers, f and d numbers, s and S texts, c one character, b hex digits, "
        "t \"now\", \"immediately\" or a 64-bit time tag, r and m eight hex digits (RRGGBBAA; port, "
        "status, data, data). T, F, N, I, [ and ] take none. Whole numbers are decimal. Each value is "
        "taken as it stands, \"-.5\", \"[x]\" and \"--x\" included; --bundle goes before the types or after "
        "the values, and \"--\" before types that follow an option-like word.");

    record_ = app.add_subcommand("record", "Keep every datagram arriving on a UDP port in a pcap file, until Ctrl-C");
    record_->add_option("PORT", port_, "The UDP port to listen on")->required();
    record_->add_option("FILE", path_, "The pcap file to write (Wireshark and tcpdump read it)")->required();
    AddListenOptions(record_, listen_);
    record_->footer("A running count shows on a terminal; the summary line ends the recording. A file that cannot "
                    "take all of it (a full disk) ends the recording with exit code 1; what was written replays.");

    replay_ = app.add_subcommand("replay", "Send the datagrams of a pcap file again, with their recorded spacing");
    replay_->add_option("FILE", replayOptions_.path, "A pcap or pcapng file: a recording, or a capture of UDP traffic")
        ->required();
    replay_->add_option("HOST", host_, "Host name or IPv4 address to send to")->required();
    replay_->add_option("PORT", port_, "UDP port to send to")->required();
    replay_->add_option("--speed", replayOptions_.speed, "How much faster than recorded (0.5: half as fast)");
    replay_->add_flag("--loop", replayOptions_.loop,
                      "Start again from the beginning until Ctrl-C, one average gap after the last datagram; a "
                      "capture spanning less than a millisecond starts again once a second");
    replay_->footer("The capture is read as it is sent, never whole. UDP over IPv4 or IPv6 in raw IP, Ethernet, Linux "
                    "cooked or loopback frames; IP fragments are put together again. A capture cut short is sent up "
                    "to the cut, with a warning; packets that are no whole UDP datagram, or too large for IPv4, are "
                    "counted and left out. A running count shows on a terminal.");

    forward_ = app.add_subcommand("forward", "Pass every datagram arriving on a UDP port on to other ports, unchanged");
    forward_->add_option("PORT", port_, "The UDP port to listen on")->required();
    forward_->add_option("HOST:PORT", destinations_, "Where to send each datagram: HOST:PORT or osc.udp://HOST:PORT/")
        ->required();
    forward_->add_option("--record", forwardOptions_.recordPath, "Also keep every datagram in this pcap file");
    AddListenOptions(forward_, listen_);
    forward_->footer("A tee, so that a graph, a monitor and a recording can share what one port receives. Every "
                     "datagram goes on as it came, whatever its size or contents; Ctrl-C ends it with a count.");
}

bool ToolCommands::TakeCommandLine(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != send_->get_name()) return false;
    std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const std::string& a : arguments) {
        if (a == "--") break;
        if (a == "-h" || a == "--help") return false;  // CLI11 shows the help
    }
    rawSend_ = std::move(arguments);
    sendTaken_ = true;
    return true;
}

bool ToolCommands::Chosen() const { return sendTaken_ || *monitor_ || *send_ || *record_ || *replay_ || *forward_; }

int ToolCommands::Run() {
    const CLI::App* chosen = sendTaken_ ? send_
                             : *monitor_ ? monitor_
                             : *send_    ? send_
                             : *record_  ? record_
                             : *forward_ ? forward_
                                         : replay_;
    try {
        if (sendTaken_) return Send(ParseSendArguments(rawSend_));
        const std::uint16_t port = ParsePort(port_);
        if (chosen == monitor_) {
            monitorOptions_.port = port;
            monitorOptions_.listen = listen_;
            return Monitor(monitorOptions_);
        }
        if (chosen == send_) {
            sendOptions_.port = port;
            if (!typesAndValues_.empty()) {
                sendOptions_.types = typesAndValues_.front();
                sendOptions_.values.assign(typesAndValues_.begin() + 1, typesAndValues_.end());
            }
            return Send(sendOptions_);
        }
        if (chosen == record_) return Record(port, listen_, path_);
        if (chosen == forward_) {
            forwardOptions_.port = port;
            forwardOptions_.listen = listen_;
            for (const std::string& d : destinations_) forwardOptions_.to.push_back(ParseDestination(d));
            return Forward(forwardOptions_);
        }
        replayOptions_.host = host_;
        replayOptions_.port = port;
        return Replay(replayOptions_);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "channelhost %s: %s\n", chosen->get_name().c_str(), e.what());
        return e.exitCode;
    }
}

}  // namespace channelhost::tools
