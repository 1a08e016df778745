/*
 * Declares the command line with CLI11, picks one command and turns its outcome into an exit code.
 * The options write into locals of the entry function, some of them shared between commands. Order
 * matters: stops are held first, the commands are declared before the first word is checked, and
 * that check precedes the parse. The hold on stops is then dropped unless the command ends cleanly
 * by itself, and control passes to the tools or to run, check or types.
 */
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "channelhost/graph_commands.h"
#include "channelhost/frame_rate.h"
#include "channelhost/host_types/registry.h"
#include "channelhost/plugin_catalog.h"
#include "channelhost/stop_signals.h"
#include "channelhost/suggestion.h"
#include "channelhost/text_format.h"
#include "channelhost/tools/tools.h"
#include "channelhost/types_command.h"

namespace {

constexpr const char* overview =
    "channelhost loads the channel plug-ins, builds a graph of channels from a JSON file and\n"
    "evaluates it frame by frame, printing what the channels say.";

// Lays `text` out in lines of at most `width` characters, breaking at blanks.
std::string Wrap(const std::string& text, std::size_t width) {
    // Each blank of the text becomes one character of out, a blank or a newline, so out.size()
    // equals pos at the top of the loop and lineStart is an offset in both. With width 5, "ab cd
    // ef" keeps "cd" (it ends at 5), but "ef" ends at 8, so the blank at 5 becomes a newline and
    // lineStart 6.
    std::string out;
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        // pos > lineStart means that the line already holds something, so the last character of
        // out is the blank to replace. A word longer than width thus stays whole on a line of its
        // own.
        if (end - lineStart > width && pos > lineStart) {
            out.back() = '\n';
            lineStart = out.size();
        }
        out.append(text, pos, end - pos);
        if (end < text.size()) out.push_back(' ');
        pos = end + 1;
    }
    return out;
}

// Only the host types' sentence goes through Wrap, as its length depends on the registry; the rest
// is broken by hand.
std::string Footer() {
    return R"(A graph file names its channels, links them and says what runs each frame:

  {"channels": [
     {"name": "port",  "type": "Value", "value": 9000},
     {"name": "catch", "type": "Portcatch", "children": {"1": "port"}},
     {"name": "show",  "type": "Trace", "children": ["port"]}],
   "run": ["catch", "show"], "frames": 0, "rate": 60}

)" + Wrap("Host types: " + channelhost::HostTypesInBrief() + "; any channel may set oncePerFrame.", 92) +
           R"(
Plug-in children map a slot number to a channel name, or to a list for a repeating slot;
"channelhost types" lists every plug-in's slots. A slot may take a value of its own instead:
a number, a mode's name ("buffer"), {"text": "..."}, and in Packetsmith's arguments {"i": N}
or {"f": N}; it becomes a Value or Text called after its place ("catch.1", "build.2.0").

Output of run, one line each: "debug: ", "info: ", "warning: " for the channels' sinks,
"trace NAME: CHILD=VALUE ..." for each call of a Trace, and with --status
"status NAME: VALUE" after each frame. The first failure of each channel goes to stderr
once, in words. Ctrl-C, SIGTERM or SIGHUP ends a run cleanly. --set NAME=VALUE gives a Value
or Text of the graph another value; docs/reference.md explains every type and slot.

Plug-ins come from --plugins, else $CHANNELHOST_PLUGINS, else the plugins folder beside
this program's folder. Exit codes: 0 ran, 2 bad input (graph file, plug-ins, options),
1 anything else.)";
}

// --frames: decimal digits within the range of a 64-bit count.
std::string CheckFrames(const std::string& text) {
    // strtoull tells of overflow through errno and leaves it untouched on success, hence the
    // reset.
    errno = 0;
    char* end = nullptr;
    // The digits are checked first because strtoull would also take leading blanks and a sign,
    // turning "-1" into 18446744073709551615. With digits alone, 18446744073709551616 is the first
    // value refused, by ERANGE. The converted number is dropped: a validator returns an empty text
    // to accept or the message to refuse.
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) std::strtoull(text.c_str(), &end, 10);
    if (!digits || errno == ERANGE) return "must be a whole number of frames, 0 or more, not " + text;
    return "";
}

// --rate: a finite number, 0 or more.
std::string CheckRate(const std::string& text) {
    char* end = nullptr;
    double rate = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "60fps" leaves end at the "f". An
    // empty text leaves end on the terminator, hence its own test. "nan" and "-1" are read whole
    // and left to RateProblem.
    if (text.empty() || *end != '\0') return "must be a number of frames per second, 0 or more, not " + text;
    if (std::string problem = channelhost::RateProblem(rate); !problem.empty()) return problem + ", not " + text;
    return "";
}

// A first word that is no command, mistyped: one line naming the command meant, exit code 2.
// CLI11 alone would only say the word was not expected.
bool RefusedUnknownCommand(CLI::App& app, int argc, char** argv) {
    // No word at all, or an option first such as --help, is left to the parser.
    if (argc < 2 || argv[1][0] == '-') return false;
    std::vector<std::string> names;
    // A filter that accepts everything gives the declared commands; without a filter CLI11 gives
    // the parsed ones, and nothing is parsed yet.
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (command->get_name() == argv[1]) return false;
        names.push_back(command->get_name());
    }
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    const std::string closest = channelhost::ClosestName(argv[1], names);
    std::fprintf(stderr, "channelhost: unknown command \"%s\"%s; the commands are %s (channelhost --help)\n", argv[1],
                 closest.empty() ? "" : (" (did you mean \"" + closest + "\"?)").c_str(), list.c_str());
    return true;
}

// The commands that end cleanly on a stop signal, with their summary and their files; every
// other one is ended by it as by default.
bool StopsCleanly(const CLI::App& app) {
    // Without a filter these are the commands parsed, so the answer means something only after
    // app.parse.
    for (const CLI::App* command : app.get_subcommands())
        for (const char* name : {"run", "monitor", "record", "replay", "forward"})
            if (command->get_name() == name) return true;
    return false;
}

}  // namespace

// The commands module's entry (launcher.cpp loads it): every command, the tools' included.
extern "C" __attribute__((visibility("default"))) int ChannelhostMain(int argc, char** argv) {
    // Before anything else: a stop held since the program started (launcher.cpp), or one that
    // comes while the command line is read, the plug-ins load or a graph is read, is kept for
    // the command (stop_signals.h).
    channelhost::CatchStopsFromStart();
    CLI::App app{overview, "channelhost"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("channelhost ") + CHANNELHOST_VERSION, "Print the version and exit");

    // CLI11 keeps references to these variables, so they must outlive the parse. Several commands
    // can share them because require_subcommand(1) lets exactly one through.
    std::string plugins;
    std::string graphPath;

    channelhost::RunOptions run;
    // Kept apart from run, since 0 is also a value the user may give; the options' counts tell
    // later whether one was given.
    std::uint64_t frames = 0;
    double rate = 0.0;
    CLI::App* runCommand = app.add_subcommand("run", "Run a graph frame by frame");
    runCommand->add_option("GRAPH", graphPath, "The graph file (JSON)")->required();
    CLI::Option* framesOption =
        runCommand->add_option("--frames", frames, "Frames to run; 0 runs until Ctrl-C (default: the graph's, else 0)")
            ->check(CLI::Validator(CheckFrames, ""));
    CLI::Option* rateOption =
        runCommand->add_option("--rate", rate, "Frames per second; 0 runs as fast as possible (default: the graph's, else 60)")
            ->check(CLI::Validator(CheckRate, ""));
    runCommand->add_option("--plugins", plugins, "Folder of the plug-in libraries");
    const char* setHelp = "Give the host Value or Text NAME another value for this run (repeatable)";
    std::vector<std::string> settings;
    // A vector option would otherwise go on taking the words after it: in "run --set a=1
    // graph.json" the graph file would be read as a second setting.
    runCommand->add_option("--set", settings, setHelp)->type_name("NAME=VALUE")->allow_extra_args(false);
    runCommand->add_flag("--status", run.status, "After each frame print \"status NAME: VALUE\" for each value channel run");
    runCommand->add_flag("--quiet", run.quiet, "Leave out the \"debug: \" lines and the plug-ins' banners");

    bool json = false;
    CLI::App* typesCommand = app.add_subcommand("types", "List every plug-in type with its GUIDs and child slots");
    typesCommand->add_flag("--json", json, "Print one JSON array instead of text");
    typesCommand->add_option("--plugins", plugins, "Folder of the plug-in libraries");

    CLI::App* checkCommand =
        app.add_subcommand("check", "Load and link a graph without running it, and report every problem");
    checkCommand->add_option("GRAPH", graphPath, "The graph file (JSON)")->required();
    checkCommand->add_option("--plugins", plugins, "Folder of the plug-in libraries");
    checkCommand->add_option("--set", settings, setHelp)->type_name("NAME=VALUE")->allow_extra_args(false);
    channelhost::CheckOptions checkOptions;
    CLI::Option* lifecycleFlag = checkCommand->add_flag(
        "--lifecycle", checkOptions.lifecycle,
        "Then run each plug-in channel's whole life: construct, one-time initialization, an event, copy, assign, "
        "save, load into a new instance, dependencies, destroy");
    checkCommand->add_flag("--dot", checkOptions.dot, "Print the graph as a Graphviz picture (dot -Tsvg) instead of the ok line")
        ->excludes(lifecycleFlag);

    channelhost::tools::ToolCommands tools(app);  // monitor, send, record, replay, forward
    // The graph files' help belongs to the top and to the commands that take a graph; a
    // subcommand made after the top's footer was set would show it as its own.
    app.footer(Footer());
    runCommand->footer(Footer());
    checkCommand->footer(Footer());
    typesCommand->footer(
        "Each plug-in type with its type GUID, base type GUID, host words, library and slots (number, accepted "
        "type, childIndex, slotMode, description, in words), then the host types and their fields.");

    // Must follow the declaration of the tools' commands, or their names would be refused as
    // unknown.
    if (RefusedUnknownCommand(app, argc, argv)) return channelhost::exitBadInput;
    // This path skips app.parse, so StopsCleanly could not judge it; the stops are released here
    // instead.
    if (tools.TakeCommandLine(argc, argv)) {  // send
        channelhost::LetStopsEndTheProcess();
        return tools.Run();
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        channelhost::LetStopsEndTheProcess();
        // CLI11 throws for --help and --version too, with code 0; app.exit prints the text and
        // returns the code. Its various nonzero codes all become exitBadInput.
        return app.exit(e) == 0 ? channelhost::exitRan : channelhost::exitBadInput;
    }
    if (!StopsCleanly(app)) channelhost::LetStopsEndTheProcess();

    if (tools.Chosen()) return tools.Run();
    try {
        if (*runCommand) {
            run.graphPath = graphPath;
            run.pluginFolder = plugins;
            run.settings = settings;
            // Set only when given, so that the graph's own value can stand otherwise; "--frames 0"
            // counts as given.
            if (framesOption->count() > 0) run.frames = frames;
            if (rateOption->count() > 0) run.rate = rate;
            return channelhost::RunCommand(run);
        }
        if (*checkCommand) return channelhost::CheckCommand(graphPath, plugins, settings, checkOptions);
        if (*typesCommand) {
            channelhost::PluginCatalog catalog;
            std::vector<std::string> problems;
            // Load's result can be dropped: it is false exactly when a problem was added. Notes
            // leave the exit code alone, and both go to stderr, so the JSON on stdout stays
            // parseable.
            catalog.Load(channelhost::ResolvePluginFolder(plugins), problems);
            for (const std::string& n : catalog.Notes()) std::cerr << "channelhost: " << channelhost::Printable(n) << "\n";
            for (const std::string& p : problems) std::cerr << "channelhost: " << channelhost::Printable(p) << "\n";
            if (!problems.empty()) return channelhost::exitBadInput;
            return channelhost::RunTypes(catalog, json, std::cout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "channelhost: %s\n", e.what());
        return channelhost::exitFailed;
    }
    // Reached only if a parsed command was handled by none of the branches above.
    return channelhost::exitFailed;
}
