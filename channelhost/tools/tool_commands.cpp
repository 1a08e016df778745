/*
 * Registers the five tool commands with CLI11 and, after the parse, turns what was typed into
 * option structs and runs the chosen tool. CLI11 writes straight into the members of ToolCommands,
 * mostly as plain text; Run() converts that text, so a bad argument and a failing tool meet the
 * same catch and end as a stderr line and an exit code. A `send` goes another way:
 * TakeCommandLine() keeps its words raw and RunSend() reads them. The order is construct,
 * TakeCommandLine(), parse unless that returned true, then Run().
 */
#include <CLI/CLI.hpp>

#include <cstdio>

#include "channelhost/tools/tools.h"

namespace channelhost::tools {

namespace {

constexpr const char* listenHelp =
    "PORT, or a URL as liblo's tools take one: osc.udp://:PORT/, osc.tcp://:PORT/ (either framing), with an address "
    "before the colon to listen on that one only (osc.udp://[::1]:9000/)";

// Binds both options to `listen` by reference, so that object must still exist when the parse
// writes to it. Nothing is checked here: whether the two fit together, or fit a TCP port, is
// decided when the listener is made.
void AddListenOptions(CLI::App* command, ListenOptions& listen) {
    command->add_option("--bind", listen.bind,
                        "Listen on this local IPv4 or IPv6 address only (or join the group on its interface)");
    command->add_option("--multicast", listen.multicast, "Join this IPv4 multicast group (224.0.0.0 to 239.255.255.255)");
}

}  // namespace

// The subcommands belong to `app`, so the pointers kept here are good only as long as it is. In
// turn the options refer to this object's members, so it must stay where it is until the parse is
// over. Run() starts one command, which is why they can share members: port_ serves four of them
// and listen_ three.
ToolCommands::ToolCommands(CLI::App& app) {
    monitor_ = app.add_subcommand("monitor", "Print every OSC message arriving on a port, one line each, until Ctrl-C");
    // Kept as text, since a URL may stand here as well as a number; Run() takes it apart with
    // ParseListenAddress().
    monitor_->add_option("PORT", port_, listenHelp)->required();
    monitor_->add_flag("--json", monitorOptions_.json, "One JSON object per line instead of text");
    monitor_->add_option("--time", timeForm_,
                         "How each line gives its arrival time: utc (the default, 2027-01-03T10:54:09.123456Z), local, "
                         "unix (seconds since 1970), osc (a time tag in hex, as oscdump writes it), elapsed (seconds "
                         "since the start) or none");
    monitor_->add_option("--match", monitorOptions_.match,
                         "Show only the messages whose address matches this OSC address pattern, such as /1/fader*");
    monitor_->add_flag("-L", lineBuffered_, "Accepted as oscdump takes it: every line leaves at once anyway");
    AddListenOptions(monitor_, listen_);
    monitor_->footer(
        "A line: the arrival time, the sender, the time tags of the bundles around the message (\"#bundle TIME (+S s)\", "
        "outermost first), the address, the type tags and the arguments. A datagram that is not OSC, "
        "is broken or cut, or is larger than the 1518 bytes a channel reads gets one \"error:\" line "
        "with its first bytes in hex; bundles nest 64 deep at most. Over TCP, a stream that breaks inside a packet or "
        "gives a size or SLIP frame over 65507 bytes gets a line on stderr, and the monitor goes on. A reader that "
        "goes away (| head -1) ends it quietly.");

    send_ = app.add_subcommand("send", "Send OSC messages, as oscsend does: one, several in a bundle, or a file of them");
    // These options can share one string and go without required() because they exist for the help
    // text; a rule about what send accepts belongs in ParseSendArguments().
    send_->add_option("HOST", sendText_,
                      "Host name, IPv4 or IPv6 address; or one URL without PORT: osc.udp://HOST:PORT/, "
                      "osc.tcp://HOST:PORT/ (size-prefixed), osc.slip://HOST:PORT/ (SLIP over TCP); or - (stdout) or "
                      "file://PATH to write the datagram instead");
    send_->add_option("PORT", sendText_, "UDP or TCP port");
    send_->add_option("ADDRESS", sendText_, "OSC address, such as /1/fader1");
    send_->add_option("TYPES_AND_VALUES", sendWords_,
                      "Type tags (i f s b h t d S c r m T F N I, [ ] for arrays), then one value per tag that takes one; "
                      "then the next message's ADDRESS, TYPES and values, if any");
    send_->add_flag("--bundle", sendFlag_, "Wrap the message in a bundle to be done immediately (several messages are always one)");
    send_->add_option("--timetag", sendText_, "The bundle's time tag, as t takes it (now, immediately, ...); makes a bundle");
    send_->add_option("--file", sendText_, "Send the lines of a channelhost monitor (text or --json; - for stdin) again, each "
                                "datagram at its line's time after the first");
    send_->add_option("--speed", sendText_, "How much faster than its times a --file is sent (2: twice; 0: without pauses)");
    send_->footer(
        "Values: i and h whole numbers, f and d numbers, s and S texts, c one character, b hex digits, "
        "t \"now\", \"immediately\" or a 64-bit time tag, r and m eight hex digits (RRGGBBAA; port, "
        "status, data, data). T, F, N, I, [ and ] take none. Whole numbers are decimal. Each value is "
        "taken as it stands, \"-.5\", \"[x]\", \"-h\" and \"--x\" included; options go where no value is due, and "
        "\"--\" before types that follow an option-like word. A word after a message's values that begins with '/' "
        "starts the next message: `send localhost 9000 /1/fader1 f 0.5 /1/fader2 f 0.25` sends one bundle of two.");

    record_ = app.add_subcommand("record", "Keep every datagram arriving on a port in a pcap file, until Ctrl-C");
    record_->add_option("PORT", port_, listenHelp)->required();
    record_->add_option("FILE", path_, "The pcap file to write (Wireshark and tcpdump read it)")->required();
    AddListenOptions(record_, listen_);
    record_->footer("A running count shows on a terminal; the summary line ends the recording. A file that cannot "
                    "take all of it (a full disk) ends the recording with exit code 1; what was written replays. "
                    "Packets that came over TCP are kept as UDP datagrams between the same ends.");

    replay_ = app.add_subcommand("replay", "Send the datagrams of a pcap file again, with their recorded spacing");
    replay_->add_option("FILE", replayOptions_.path, "A pcap or pcapng file: a recording, or a capture of UDP traffic")
        ->required();
    replay_->add_option("HOST", host_, "Host name, IPv4 or IPv6 address to send to")->required();
    // The same port_ the listening commands fill, but Run() reads it with ParsePort() and not as
    // an address to listen on.
    replay_->add_option("PORT", port_, "UDP port to send to")->required();
    replay_->add_option("--speed", replayOptions_.speed, "How much faster than recorded (0.5: half as fast)");
    replay_->add_flag("--loop", replayOptions_.loop,
                      "Start again from the beginning until Ctrl-C, one average gap after the last datagram; a "
                      "capture spanning less than a millisecond starts again once a second");
    replay_->footer("The capture is read as it is sent, never whole. UDP over IPv4 or IPv6 in raw IP, Ethernet, Linux "
                    "cooked or loopback frames; IP fragments are put together again. A capture cut short is sent up "
                    "to the cut, with a warning; packets that are no whole UDP datagram, or too large for IPv4, are "
                    "counted and left out. A running count shows on a terminal.");

    forward_ = app.add_subcommand("forward", "Pass every packet arriving on a port on to other ports, unchanged");
    forward_->add_option("PORT", port_, listenHelp)->required();
    forward_->add_option("DESTINATION", destinations_,
                         "Where to send each packet: HOST:PORT, [IPV6]:PORT, osc.udp://HOST:PORT/, osc.tcp://HOST:PORT/ "
                         "or osc.slip://HOST:PORT/")
        ->required();
    forward_->add_option("--record", forwardOptions_.recordPath, "Also keep every packet in this pcap file");
    forward_->add_option("--max-rate", forwardOptions_.maxRate,
                         "Pass on at most this many packets a second; those over it are left out and counted");
    AddListenOptions(forward_, listen_);
    forward_->footer(
        "A tee, so that a graph, a monitor and a recording can share what one port receives, and a bridge between "
        "UDP and TCP. Every packet goes on as it came, whatever its size or contents. A destination that is the "
        "forward's own port is refused; a loop through another program (two forwards pointed at each other) is yours "
        "to avoid, or to cap with --max-rate. A destination the system refuses gets a line and a count of its own, "
        "and the others go on; a recording that fails stops with a line, and forwarding goes on (exit code 1 for "
        "either). Ctrl-C ends it with a count.");
}

// One try covers both reading the words and sending, so a ToolError from either ends as a line on
// stderr and the error's own exit code. `help` is called only when help was asked for, which lets
// a caller pass something costly to build.
int RunSend(const std::vector<std::string>& arguments, const std::function<std::string()>& help) {
    try {
        const SendOptions options = ParseSendArguments(arguments);
        if (options.help) {
            std::fputs(help().c_str(), stdout);
            return 0;
        }
        return Send(options);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "channelhost send: %s\n", e.what());
        return e.exitCode;
    }
}

// The app and its commands are made inside the lambda, so a plain send skips that work. The text
// is returned by value and outlives both.
int RunSend(const std::vector<std::string>& arguments) {
    return RunSend(arguments, [] {
        CLI::App app{"", "channelhost"};
        ToolCommands tools(app);
        return tools.SendHelp();
    });
}

// The argument is put before the command's name, so the usage line reads "channelhost send".
std::string ToolCommands::SendHelp() const { return send_->help("channelhost"); }

// Looks at the first word alone. With `channelhost send localhost 9000 /a f -.5`, argc is 7 and
// rawSend_ gets the five words from localhost to -.5 as they stand. Without a first word, or with
// another one, nothing changes and the line is left to CLI11.
bool ToolCommands::TakeCommandLine(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != send_->get_name()) return false;
    rawSend_.assign(argv + 2, argv + argc);
    sendTaken_ = true;
    return true;
}

// An App converts to true once the parse has met it. A `send` taken raw never gets that far, hence
// sendTaken_.
bool ToolCommands::Chosen() const { return sendTaken_ || *monitor_ || *send_ || *record_ || *replay_ || *forward_; }

int ToolCommands::Run() {
    // Settled outside the try so that the catch below can name the command too.
    const CLI::App* chosen = sendTaken_ ? send_
                             : *monitor_ ? monitor_
                             : *record_  ? record_
                             : *forward_ ? forward_
                                         : replay_;
    try {
        // RunSend() catches its own ToolError and gives back the exit code. The help comes from
        // the send_ already built here, so no second app is made.
        if (sendTaken_) return RunSend(rawSend_, [&] { return send_->help("channelhost"); });
        if (chosen == monitor_) {
            monitorOptions_.where = ParseListenAddress(port_);
            monitorOptions_.listen = listen_;
            monitorOptions_.time = ParseTimeForm(timeForm_);
            return Monitor(monitorOptions_);
        }
        if (chosen == record_) return Record(ParseListenAddress(port_), listen_, path_);
        if (chosen == forward_) {
            forwardOptions_.where = ParseListenAddress(port_);
            forwardOptions_.listen = listen_;
            // Written as a negation so that NaN fails too: NaN >= 0 is false and throws, as -1
            // does, while 0 passes.
            if (!(forwardOptions_.maxRate >= 0)) throw ToolError("--max-rate is 0 (no cap) or more", 2);
            // Every destination is parsed before Forward() starts, so one that throws stops the
            // command before a packet is passed on. The list is appended to, which fits one Run()
            // per object.
            for (const std::string& d : destinations_) forwardOptions_.to.push_back(ParseDestination(d));
            return Forward(forwardOptions_);
        }
        replayOptions_.host = host_;
        replayOptions_.port = ParsePort(port_);
        return Replay(replayOptions_);
    } catch (const ToolError& e) {
        // A maxRate of -1 prints "channelhost forward: --max-rate is 0 (no cap) or more" and
        // returns 2. Exceptions of other types go on to the caller.
        std::fprintf(stderr, "channelhost %s: %s\n", chosen->get_name().c_str(), e.what());
        return e.exitCode;
    }
}

}  // namespace channelhost::tools
