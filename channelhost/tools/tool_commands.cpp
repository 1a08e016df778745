#include <CLI/CLI.hpp>

#include <cstdio>

#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"

namespace channelhost::tools {

ToolCommands::ToolCommands(CLI::App& app) {
    monitor_ = app.add_subcommand("monitor", "Print every OSC message arriving on a UDP port, one line each, until Ctrl-C");
    monitor_->add_option("PORT", port_, "The UDP port to listen on")->required();
    monitor_->add_flag("--json", monitorOptions_.json, "One JSON object per line instead of text");
    monitor_->footer(
        "A line: the sender, the time tags of the bundles around the message (\"#bundle TIME (+S s)\", "
        "outermost first), the address, the type tags and the arguments. A datagram that is not OSC, "
        "is broken or cut, or is larger than the 1518 bytes a channel reads gets one \"error:\" line "
        "with its first bytes in hex.");

    send_ = app.add_subcommand("send", "Send one OSC message, as oscsend does");
    send_->add_option("HOST", sendOptions_.host, "Host name or IPv4 address")->required();
    send_->add_option("PORT", port_, "UDP port")->required();
    send_->add_option("ADDRESS", sendOptions_.address, "OSC address, such as /1/fader1")->required();
    send_->add_option("TYPES_AND_VALUES", typesAndValues_,
                      "Type tags (i f s b h t d S c r m T F N I, [ ] for arrays), then one value per tag that takes one");
    send_->add_flag("--bundle", sendOptions_.bundle, "Wrap the message in a bundle to be done immediately");
    send_->footer(
        "Values: i and h whole numbers, f and d numbers, s and S texts, c one character, b hex digits, "
        "t \"now\", \"immediately\" or a 64-bit time tag, r and m eight hex digits (RRGGBBAA; port, "
        "status, data, data). T, F, N, I, [ and ] take none. Negative numbers go as they are; for a "
        "text that begins with '-', put \"--\" between the address and the types (and --bundle before it).");

    record_ = app.add_subcommand("record", "Keep every datagram arriving on a UDP port in a pcap file, until Ctrl-C");
    record_->add_option("PORT", port_, "The UDP port to listen on")->required();
    record_->add_option("FILE", path_, "The pcap file to write (Wireshark and tcpdump read it)")->required();

    replay_ = app.add_subcommand("replay", "Send the datagrams of a pcap file again, with their recorded spacing");
    replay_->add_option("FILE", replayOptions_.path, "A pcap or pcapng file: a recording, or a capture of UDP traffic")
        ->required();
    replay_->add_option("HOST", host_, "Host name or IPv4 address to send to")->required();
    replay_->add_option("PORT", port_, "UDP port to send to")->required();
    replay_->add_option("--speed", replayOptions_.speed, "How much faster than recorded (0.5: half as fast)");
    replay_->add_flag("--loop", replayOptions_.loop, "Start again from the beginning until Ctrl-C");
}

bool ToolCommands::Chosen() const { return *monitor_ || *send_ || *record_ || *replay_; }

int ToolCommands::Run() {
    const CLI::App* chosen = *monitor_ ? monitor_ : *send_ ? send_ : *record_ ? record_ : replay_;
    try {
        const std::uint16_t port = ParsePort(port_);
        if (chosen == monitor_) {
            monitorOptions_.port = port;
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
        if (chosen == record_) return Record(port, path_);
        replayOptions_.host = host_;
        replayOptions_.port = port;
        return Replay(replayOptions_);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "channelhost %s: %s\n", chosen->get_name().c_str(), e.what());
        return e.exitCode;
    }
}

}  // namespace channelhost::tools
