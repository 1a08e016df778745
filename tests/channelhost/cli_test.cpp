// The built channelhost, run as a user runs it: on every example (its ports moved to free ones,
// its picture to a temporary folder), on bad graph files and bad plug-in folders, with signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tests/channelhost/child_process.h"
#include "tests/channelhost/temp_folder_test.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/udp_peer.h"
#include "tests/texture/png_reader.h"

namespace {

namespace fs = std::filesystem;
using channelhost_test::ChildProcess;
using channelhost_test::ProcessResult;
using channelhost_test::RunProcess;
using namespace std::chrono_literals;

// Both paths come from macros set by the build. The folder ends in a slash, so an example's name
// is appended directly.
const std::string program = CHANNELHOST_PATH;
const std::string examples = std::string(TOOLKIT_SOURCE_DIR) + "/examples/";

// Compares whole lines: a line that merely contains the text, or has other indentation, does not
// count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Keeps the order of the lines, so comparing the result with a list checks order and number as
// well as content. A search with rfind from position 0 can only match at the start of the line.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// ---- OSC bytes built by hand, independently of the channels ----

struct Arg {
    // The tag says which of the three values below is meant; the other two keep their zero or
    // empty value and are not written.
    char tag;
    float f = 0;
    std::int32_t i = 0;
    std::string s;
};
Arg F(float f) { return {'f', f, 0, {}}; }
Arg I(std::int32_t i) { return {'i', 0, i, {}}; }
Arg S(std::string s) { return {'s', 0, 0, std::move(s)}; }

// Writes the address, then the type tags, then the argument data in the same order. For I(1),
// F(2.5f), S("hello") the tag string is ",ifs". With no arguments it is the comma alone.
std::vector<std::uint8_t> Message(const std::string& address, const std::vector<Arg>& args) {
    testing_support::OscBytes out;
    std::string tags = ",";
    for (const Arg& a : args) tags += a.tag;
    out.String(address).String(tags);
    for (const Arg& a : args) {
        if (a.tag == 'f') out.Float(a.f);
        if (a.tag == 'i') out.Int32(a.i);
        if (a.tag == 's') out.String(a.s);
    }
    return out;
}

// The result has the same type as a message, so a bundle can be an element of another bundle.
std::vector<std::uint8_t> Bundle(const std::vector<std::vector<std::uint8_t>>& elements) {
    testing_support::OscBytes out;
    out.BundleHeader();  // time tag "immediately"
    for (const auto& e : elements) out.Element(e);
    return out;
}

// A wait condition: a trace line of the message sent to `address`.
std::function<bool(const std::string&)> traced(const std::string& address) {
    // The closing quote is part of the text searched for, so "/a" does not match a line whose
    // address is "/ab". The address is captured by value because the returned function outlives
    // the call.
    return [address](const std::string& l) { return l.find("address=\"" + address + "\"") != std::string::npos; };
}

// ---- Fixture: a temporary folder, examples rewritten into it ----

class ChannelhostTest : public channelhost_test::TempFolderTest {
protected:
    // The stream is a temporary that ends with its statement, so the file is written and closed
    // before a program is started on it. A file of the same name is replaced, which the loops over
    // cases rely on.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // The example `name` with every UDP channel's port set to `port` (a value of the channel's
    // own or the Value it names), every Texture's PNG in the temporary folder and `edit` applied;
    // the path of the copy.
    std::string Example(const std::string& name, std::uint16_t port,
                        const std::function<void(nlohmann::json&)>& edit = nullptr) {
        std::ifstream in(examples + name + ".json");
        nlohmann::json graph = nlohmann::json::parse(in);
        std::vector<std::string> portNames;
        bool set = false;
        for (auto& c : graph["channels"]) {
            std::string type = c["type"];
            if ((type == "Portcatch" || type == "Harkport" || type == "Portfling") && c["children"].contains("1")) {
                nlohmann::json& child = c["children"]["1"];
                if (child.is_number())
                    child = port;
                else
                    portNames.push_back(child);
                set = true;
            }
            if (type == "Texture" && c.contains("png")) c["png"] = folder_ + "/" + c["png"].get<std::string>();
        }
        EXPECT_TRUE(set) << name;
        for (auto& c : graph["channels"])
            if (std::find(portNames.begin(), portNames.end(), c["name"]) != portNames.end()) c["value"] = port;
        if (edit) edit(graph);
        return Write(name + ".json", graph.dump(2));
    }

    static ProcessResult Channelhost(const std::vector<std::string>& arguments,
                                     const channelhost_test::StartOptions& options = {}) {
        std::vector<std::string> command;
        command.reserve(arguments.size() + 1);
        command.push_back(program);
        for (const std::string& a : arguments) command.push_back(a);
        return RunProcess(command, 60s, options);
    }
};

TEST_F(ChannelhostTest, HelpExplainsTheCommandsAndExitsZero) {
    // Only key words are looked for, so the help may be reworded around them. The exit code text
    // and the name of the environment variable are among the parts that must stay.
    ProcessResult top = Channelhost({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const char* word : {"run", "types", "check", "Exit codes: 0 ran, 2 bad input", "trace NAME: CHILD=VALUE",
                             "CHANNELHOST_PLUGINS", "Value (value, step, wrap, until)"})
        EXPECT_NE(top.out.find(word), std::string::npos) << word;
    ProcessResult run = Channelhost({"run", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"GRAPH", "--frames", "--rate", "--plugins", "--status", "--quiet"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// types says what each slot takes in words and lists the host types with their fields, from the
// same table the loader checks fields against.
TEST_F(ChannelhostTest, TypesDescribesEverySlotInWordsAndTheHostTypes) {
    ProcessResult r = Channelhost({"types"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The slot and field descriptions are compared as whole lines with their leading spaces, so a
    // change of indentation in the listing fails here too.
    std::vector<std::string> lines = r.OutLines();
    for (const char* line : {
             "          one Buffer child, read by the channel (IN); host slot mode 2",
             "          any number of Value children, in link order, written or run by the channel (OUT); host slot mode 0",
             "          any number of children of any type, in link order, read by the channel (IN); host slot mode 1",
             "Host types (channelhost's own; docs/reference.md explains them)",
             "  until: with a step: the value stops once it reaches or passes this number",
             "  oncePerFrame: true: a second evaluation in the same frame does nothing",
         })
        EXPECT_TRUE(Has(lines, line)) << line;
    // Each type's run-time libraries, as its DoDependencyInit registers them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  depends on    MSVCR80.DLL MSVCP80.DLL MSVCM80.DLL Microsoft.VC80.CRT.manifest"), 7);
    // The colon and space after the name keep "Value" from also counting the line of "Value
    // Vector". Exactly one line is wanted, so a type listed twice fails as well as one left out.
    for (const char* type : {"Value", "Text", "Buffer", "Value Vector", "Matrix", "Texture", "Trace", "Sequence", "If"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [type](const std::string& l) { return l.rfind(std::string(type) + ": ", 0) == 0; }),
                  1)
            << type;
    // The host types appear in the text form alone, so the array has one entry for each of the
    // seven plug-ins. The size is asserted before the entries are examined.
    ProcessResult json = Channelhost({"types", "--json"});
    nlohmann::json all = nlohmann::json::parse(json.out);
    ASSERT_EQ(all.size(), 7u) << "the JSON form lists the plug-ins only";
    for (const auto& t : all)
        if (t["type"] == "Argsifter") {
            // Argsifter has both kinds of slot: slot 3 takes a list of children, slot 0 a single
            // one. Together they show that the flag is set for each slot and not for the type.
            EXPECT_EQ(t["slots"][3]["repeating"], true);
            EXPECT_EQ(t["slots"][0]["repeating"], false);
            EXPECT_EQ(t["dependencies"], nlohmann::json({"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"}));
        }
}

TEST_F(ChannelhostTest, ABadCommandLineIsBadInput) {
    std::string graph = examples + "send.json";
    // The numbers sit at the edges of what can be held. 18446744073709551616 is 2 to the power 64,
    // one more than an unsigned 64-bit count holds. A rate of 1e-10 is a period of 1e10 seconds,
    // or 1e19 nanoseconds, above the 9.2e18 of a signed 64-bit count.
    std::vector<std::vector<std::string>> lines = {
        {},
        {"fly"},
        {"run"},
        {"check"},
        {"run", graph, "--rate", "-1"},
        {"run", graph, "--frames", "many"},
        {"run", graph, "--frames", "-1"},
        {"run", graph, "--frames", "18446744073709551616"},
        {"run", graph, "--rate", "nan"},
        {"run", graph, "--rate", "inf"},
        {"run", graph, "--rate", "1e-10"},  // a period beyond the clock's count
        {"run", graph, "--bogus"},
        {"types", "--frames", "3"},
    };
    for (const auto& args : lines) {
        ProcessResult r = Channelhost(args);
        // The wording is left open here; what counts is exit code 2 and that something was said on
        // stderr.
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(args);
    }
}

TEST_F(ChannelhostTest, EveryExampleChecksOut) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"loopback", "ok, 24 channels, each frame runs: listen, build, send, listen"},
        {"monitor", "ok, 22 channels, each frame runs: drain"},
        {"harkport", "ok, 10 channels, each frame runs: drain"},
        {"send", "ok, 9 channels, each frame runs: build, send"},
        {"pixels", "ok, 36 channels, each frame runs: drain, generate, drain"},
        {"draw", "ok, 23 channels, each frame runs: drain"},
        {"fader", "ok, 17 channels, each frame runs: drain, show"},
        {"remap", "ok, 19 channels, each frame runs: drain"},
        {"faders", "ok, 23 channels, each frame runs: drain"},
    };
    for (const Case& c : cases) {
        std::string path = examples + c.name + ".json";
        ProcessResult r = Channelhost({"check", path});
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, path + ": " + c.expected + "\n") << "a check prints nothing of the channels";
        EXPECT_EQ(r.err, "");
    }
}

// Bad graph files: run and check both refuse them with exit code 2 and exactly these lines on
// stderr, and run prints nothing on stdout, not even the banners of the channels it made.
TEST_F(ChannelhostTest, BadGraphFilesGiveOneLinePerProblemAndExitTwo) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> expected;  // after "channelhost: PATH: "
    } cases[] = {
        {"syntax error", "{\"channels\": [\n  {\"name\": \"a\" \"type\": \"Value\"}\n]}",
         {"JSON syntax error: parse error at line 2, column 21: syntax error while parsing object - unexpected string "
          "literal; expected '}'"}},
        {"unknown type",
         R"({"channels": [{"name": "c", "type": "PortCatch"}], "run": ["c"]})",
         {"channel \"c\", field \"type\": unknown type \"PortCatch\" (did you mean \"Portcatch\"?); known types: Value, Text, Buffer, Value Vector, "
          "Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match, Route, Argsifter, Bundlesieve, Dotdabber, Harkport, Packetsmith, Portcatch, "
          "Portfling; plug-ins searched for in \"" TOOLKIT_PLUGIN_DIR "\""}},
        {"child of a refused type, list to an ordinary slot, missing channel, duplicate name",
         R"({"channels": [
              {"name": "port", "type": "Value", "value": 9000},
              {"name": "addr", "type": "Text"},
              {"name": "addr", "type": "Text"},
              {"name": "catch", "type": "Portcatch", "children": {"1": "port", "7": "addr", "12": "port"}},
              {"name": "sifter", "type": "Argsifter", "children": {"0": "packet", "1": ["addr"]}}],
            "run": ["catch", "sifter"]})",
         {"channel \"addr\", field \"name\": duplicate name; channel \"addr\" is already called so",
          "channel \"catch\", children \"7\": slot 7 (\"OUT bufffer\") accepts Buffer, not \"addr\" of type Text",
          "channel \"catch\", children \"12\": Portcatch has no slot 12; its slots are 0 to 9",
          "channel \"sifter\", children \"0\": no channel named \"packet\"",
          "channel \"sifter\", children \"1\": a list given to an ordinary slot: slot 1 (\"OUT OSC Address Pattern "
          "(Text)\") takes one channel name"}},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0", 10),
         {"JSON syntax error: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
          "last read: '\\u0089'"}},  // the parser's quote of the file, a byte of no UTF-8, escaped
    };
    for (const Case& c : cases) {
        std::string path = Write("bad.json", c.text);
        for (const char* command : {"run", "check"}) {
            ProcessResult r = Channelhost({command, path});
            EXPECT_EQ(r.exitCode, 2) << c.label;
            std::vector<std::string> expected;
            for (const std::string& e : c.expected) expected.push_back("channelhost: " + path + ": " + e);
            EXPECT_EQ(r.ErrLines(), expected) << c.label << " (" << command << ")";
            EXPECT_EQ(r.out, "") << c.label << " (" << command << ")";
        }
    }
}

TEST_F(ChannelhostTest, AGraphFileThatCannotBeReadIsBadInput) {
    // The reason after "cannot read:" is the system's own text for a file that does not exist.
    ProcessResult missing = Channelhost({"run", folder_ + "/nothing.json"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.ErrLines(),
              std::vector<std::string>{"channelhost: " + folder_ + "/nothing.json: cannot read: No such file or directory"});
    // A folder does exist, so it gets a reason of its own instead of a system error.
    ProcessResult isFolder = Channelhost({"check", folder_});
    EXPECT_EQ(isFolder.exitCode, 2);
    EXPECT_EQ(isFolder.ErrLines(),
              std::vector<std::string>{"channelhost: " + folder_ + ": cannot read: it is a folder, not a graph file"});
}

// A file of the plug-in folder that is no plug-in (no library, a library without the entry
// points, a helper library) is passed over with one note each: every graph runs as before.
TEST_F(ChannelhostTest, AFileThatIsNoPlugInIsPassedOverWithANote) {
    std::string plugins = folder_ + "/plugins";
    fs::create_directory(plugins);
    for (const auto& entry : fs::directory_iterator(TOOLKIT_PLUGIN_DIR))
        fs::create_symlink(entry.path(), plugins + "/" + entry.path().filename().string());
    std::ofstream(plugins + "/Readme.so") << "not a library";
    fs::copy_file(NOT_A_PLUGIN_PATH, plugins + "/NoEntry.so");
    fs::copy_file(NOT_A_PLUGIN_PATH, plugins + "/libhelper.so");
    const std::vector<std::string> notes = {
        "channelhost: note: " + plugins + "/NoEntry.so is no plug-in (it defines no GetType and InitDLL); passed over",
        "channelhost: note: " + plugins + "/Readme.so is no plug-in (not a library); passed over",
        "channelhost: note: " + plugins + "/libhelper.so is no plug-in (it defines no GetType and InitDLL); passed over"};

    std::string graph = Write("g.json", R"({"channels": [{"name": "t", "type": "Text", "text": "/a"},
        {"name": "b", "type": "Buffer"}, {"name": "s", "type": "Packetsmith", "children": {"0": "b", "1": "t"}}],
        "run": ["s"], "frames": 1})");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check", graph, "--plugins", plugins}, {"run", graph, "--plugins", plugins, "--quiet"}}) {
        ProcessResult r = Channelhost(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << "\n" << r.err;
        EXPECT_EQ(r.ErrLines(), notes) << args[0];
    }
    ProcessResult types = Channelhost({"types", "--plugins", plugins});
    EXPECT_EQ(types.exitCode, 0);
    EXPECT_EQ(types.ErrLines(), notes);
    EXPECT_NE(types.out.find("Portfling\n  typeGuid"), std::string::npos);

    // A type no plug-in gives is unknown as before; the line names the folder searched.
    std::string broken = Write("b.json", R"({"channels": [{"name": "b", "type": "Broken"}], "run": []})");
    ProcessResult r = Channelhost({"check", broken, "--plugins", plugins});
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.ErrLines().size(), 4u) << r.err;
    EXPECT_EQ(r.ErrLines()[3], "channelhost: " + broken + ": channel \"b\", field \"type\": unknown type \"Broken\"; known "
              "types: Value, Text, Buffer, Value Vector, Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match, Route, "
              "Argsifter, Bundlesieve, Dotdabber, Harkport, Packetsmith, Portcatch, Portfling; plug-ins searched for in \"" +
              plugins + "\"");

    ProcessResult none = Channelhost({"check", graph, "--plugins", folder_ + "/absent"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(Has(none.ErrLines(), "channelhost: plug-in folder " + folder_ + "/absent does not exist")) << none.err;
}

// A plug-in folder without a library in it (a folder given wrong, a build without its plug-ins)
// is said to be so, not only that the types are unknown; a graph of host types runs all the same.
TEST_F(ChannelhostTest, AnEmptyPlugInFolderIsSaidToBeEmpty) {
    const std::string empty = folder_ + "/empty";
    fs::create_directory(empty);
    // Portcatch is a real plug-in type, so it is unknown here only because the folder is empty.
    // The message has to point there and not at a misspelt name.
    std::string graph = Write("g.json", R"({"channels": [{"name": "c", "type": "Portcatch"}], "run": []})");
    for (const char* command : {"check", "run"}) {
        ProcessResult r = Channelhost({command, graph, "--plugins", empty});
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_EQ(r.ErrLines(), std::vector<std::string>{
                                    "channelhost: " + graph + ": channel \"c\", field \"type\": unknown type "
                                    "\"Portcatch\"; the plug-in folder \"" + empty + "\" holds no plug-in library (no "
                                    ".so file), so only the host types are known: Value, Text, Buffer, Value Vector, "
                                    "Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match, Route"})
            << command;
    }
    // Listing types needs no plug-in, so the empty folder is only a warning and the exit code is
    // 0. For the graph above it was an error, because a channel needed one.
    ProcessResult types = Channelhost({"types", "--plugins", empty});
    EXPECT_EQ(types.exitCode, 0);
    EXPECT_EQ(types.ErrLines(), std::vector<std::string>{"channelhost: warning: the plug-in folder " + empty +
                                                         " holds no plug-in library (no .so file); only the host types "
                                                         "are listed"});
    // A Trace without children prints just its name and a colon, so one frame gives exactly one
    // line.
    std::string hostOnly = Write("h.json", R"({"channels": [{"name": "t", "type": "Trace"}], "run": ["t"], "frames": 1})");
    ProcessResult r = Channelhost({"run", hostOnly, "--plugins", empty});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "trace t:\n");
}

// A folder of the real plug-ins, as links, and one library more under `name`; its path.
std::string PluginFolderWith(const std::string& folder, const std::string& library, const std::string& name) {
    std::string plugins = folder + "/plugins";
    // Callers use this in a loop on one temporary folder, so what the last call left is removed
    // first. Removing a symbolic link does not touch the plug-in it points to.
    fs::remove_all(plugins);
    fs::create_directory(plugins);
    for (const auto& entry : fs::directory_iterator(TOOLKIT_PLUGIN_DIR))
        fs::create_symlink(entry.path(), plugins + "/" + entry.path().filename().string());
    // copy_file throws when the target exists, so the name must differ from those of the real
    // plug-ins linked above.
    fs::copy_file(library, plugins + "/" + name);
    return plugins;
}

// A plug-in that cannot be used is said once with its file and passed over: the graphs that do
// not use it run, and one that does is told its type is unknown, naming the file. A type name or
// GUID that two libraries give cannot be told apart, and stops every graph.
TEST_F(ChannelhostTest, APlugInThatCannotBeUsedIsNamedOnceAndPassedOver) {
    const std::string odd = std::string(ODD_PLUGIN_FOLDER) + "/libodd_plugin_";
    const std::string harkport = std::string(TOOLKIT_PLUGIN_DIR) + "/Harkport.so";
    struct Case {
        std::string library;
        std::string name;
        std::string expected;  // after "channelhost: ", with {} standing for the folder
        bool stopsEveryGraph;
    } cases[] = {
        {odd + "1.so", "Odd.so", "warning: plug-in {}/Odd.so: its GetType gives no type record; passed over", false},
        {odd + "2.so", "Odd.so", "warning: plug-in {}/Odd.so: its type name does not end within its 80 characters; passed over",
         false},
        {odd + "3.so", "Odd.so",
         "warning: plug-in {}/Odd.so: its type name \"Value\" is a host type's, so no graph could use it; passed over", false},
        {odd + "4.so", "Odd.so", "warning: plug-in {}/Odd.so: its type name is empty, so no graph could use it; passed over",
         false},
        {odd + "6.so", "Odd.so",
         "warning: plug-in {}/Odd.so: it gives the type GUID 6E6FB247-4627-4FBE-8973-48344F23881E of the host type "
         "\"Text\"; a plug-in's type needs a GUID of its own; passed over",
         false},
        {odd + "7.so", "Odd.so",
         "warning: plug-in {}/Odd.so: its GetType threw an exception, which no entry point may; passed over", false},
        {odd + "9.so", "Odd.so",
         "warning: plug-in {}/Odd.so: its GetType gives an address outside its library, not its type record; passed over",
         false},
        {odd + "10.so", "Odd.so",
         "warning: plug-in {}/Odd.so: its type claims the base of the host type \"Texture\", whose channels only the host "
         "creates; a plug-in's channel offers the Value base (an Aco_FloatChannel) or its own type's (an A3d_Channel); "
         "passed over",
         false},
        {harkport, "Harkport copy.so",
         "plug-ins {}/Harkport copy.so and {}/Harkport.so all give the type \"Harkport\"; keep one of them", true},
        {odd + "5.so", "Odd.so",
         "plug-ins {}/Harkport.so and {}/Odd.so all give the type GUID 8CD5C5D4-1F75-4CCD-8742-7F1B9A605139; each type "
         "needs a GUID of its own",
         true},
    };
    std::string graph = Write("g.json", R"({"channels": [{"name": "s", "type": "Packetsmith"}], "run": []})");
    for (const Case& c : cases) {
        std::string plugins = PluginFolderWith(folder_, c.library, c.name);
        std::string expected = "channelhost: " + c.expected;
        for (std::size_t at; (at = expected.find("{}")) != std::string::npos;) expected.replace(at, 2, plugins);
        ProcessResult types = Channelhost({"types", "--plugins", plugins});
        EXPECT_EQ(types.exitCode, c.stopsEveryGraph ? 2 : 0) << c.library;
        EXPECT_EQ(types.ErrLines(), std::vector<std::string>{expected}) << c.library;
        ProcessResult check = Channelhost({"check", graph, "--plugins", plugins});
        EXPECT_EQ(check.exitCode, c.stopsEveryGraph ? 2 : 0) << c.library;
        EXPECT_EQ(check.ErrLines(), std::vector<std::string>{expected}) << c.library;
    }
}

// A plug-in whose InitDLL throws, or makes a channel that is not what its type claims, is listed
// by types with the reason it has no channel; a graph that uses it is refused in words, and the
// host does not crash calling GetFloat on a channel that has none.
TEST_F(ChannelhostTest, AChannelInitDllCannotMakeIsSaidNotCalled) {
    const std::string odd = std::string(ODD_PLUGIN_FOLDER) + "/libodd_plugin_";
    struct Case {
        std::string library;
        std::string type;
        std::string why;
    } cases[] = {
        {odd + "8.so", "Thrower", "its InitDLL threw an exception, which no entry point may"},
        {odd + "11.so", "Pretender",
         "its type claims the Value base, but its channel is not a value channel (its class does not derive from "
         "Aco_FloatChannel)"},
    };
    for (const Case& c : cases) {
        std::string plugins = PluginFolderWith(folder_, c.library, "Odd.so");
        ProcessResult types = Channelhost({"types", "--plugins", plugins});
        EXPECT_EQ(types.exitCode, 0) << types.err;
        EXPECT_NE(types.out.find("  no channel    " + c.why + "\n"), std::string::npos) << types.out;
        std::string graph = Write("g.json", R"({"channels": [{"name": "p", "type": ")" + c.type + R"("}], "run": ["p"], "frames": 1})");
        ProcessResult run = Channelhost({"run", graph, "--plugins", plugins});
        EXPECT_EQ(run.exitCode, 2) << c.type;
        EXPECT_EQ(run.ErrLines(), std::vector<std::string>{"channelhost: " + graph + ": channel \"p\", field \"type\": the " +
                                                           c.type + " plug-in " + plugins + "/Odd.so: " + c.why})
            << c.type;
    }
}

// check warns of slot numbers a host may read otherwise than the plug-in meant; run initializes
// every channel once, after linking and before the first frame.
TEST_F(ChannelhostTest, SlotNumbersAreCheckedAndRunInitializesOnce) {
    std::string plugins = PluginFolderWith(folder_, std::string(ODD_PLUGIN_FOLDER) + "/libodd_plugin_12.so", "Odd.so");
    std::string graph = Write("g.json", R"({"channels": [{"name": "g", "type": "Gappy"}, {"name": "h", "type": "Gappy"}],
        "run": ["g"], "frames": 2})");
    const std::string where = "channelhost: " + graph + ": plug-in " + plugins + "/Odd.so: warning: the Gappy channel";
    const std::vector<std::string> warnings = {
        where + " defines no slot 1 but one after it: slot numbers run 0, 1, 2, ... without gaps",
        where + "'s slot 3 has childIndex 7, which is neither its slot number nor -1 (a repeating slot)"};
    ProcessResult check = Channelhost({"check", graph, "--plugins", plugins});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.ErrLines(), warnings);
    ProcessResult run = Channelhost({"run", graph, "--plugins", plugins});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.OutLines(), (std::vector<std::string>{"debug: Gappy: one-time initialization",
                                                        "debug: Gappy: one-time initialization", "debug: Gappy: evaluated",
                                                        "debug: Gappy: evaluated"}));
}

// check --lifecycle runs the whole life of each plug-in channel of every example, each step a
// line: nothing fails.
TEST_F(ChannelhostTest, EveryExamplesPlugInChannelsLiveTheirWholeLife) {
    const char* steps[] = {"  construct: a new instance ", "  one-time initialization of ", "  event 0 to ", "  copy of ",
                           "  copy ended", "  assign ", "  evaluate ", "  save of ", "  load into a new instance: ", "  dependencies: ",
                           "  new instance ended"};
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".json") continue;
        ProcessResult check = Channelhost({"check", entry.path().string(), "--lifecycle"});
        EXPECT_EQ(check.exitCode, 0) << entry.path() << "\n" << check.out << check.err;
        EXPECT_EQ(check.out.find("FAILED"), std::string::npos) << entry.path() << "\n" << check.out;
        const std::vector<std::string> lines = check.OutLines();
        std::size_t blocks = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("lifecycle ", 0) != 0) continue;
            ++blocks;
            // The block's steps, in order, with the channel's sink lines between them.
            std::size_t next = 0;
            for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("lifecycle ", 0) != 0 && next < std::size(steps); ++j)
                if (lines[j].rfind(steps[next], 0) == 0) ++next;
            EXPECT_EQ(next, std::size(steps)) << lines[i];
        }
        EXPECT_GT(blocks, 0u) << entry.path();
    }
}

// A plug-in whose class its library does not export cannot be copied by a host: the step says
// so and the check fails, the other steps still run.
TEST_F(ChannelhostTest, ALifecycleStepThePlugInCannotServeFails) {
    // Bare works as a plug-in but exports only its two entry points, so the host finds no copy
    // constructor, destructor or copy assignment in the library.
    std::string plugins = PluginFolderWith(folder_, BARE_PLUGIN_PATH, "Bare.so");
    std::string graph = Write("g.json", R"({"channels": [{"name": "b", "type": "Bare"}], "run": ["b"]})");
    ProcessResult check = Channelhost({"check", graph, "--plugins", plugins, "--lifecycle"});
    // Exit code 1 and not 2: the graph and the folder are good input, but a step of the check
    // failed.
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("  FAILED copy: the library does not export Bare's copy constructor and destructor"),
              std::string::npos) << check.out;
    EXPECT_NE(check.out.find("  FAILED assign: the library does not export Bare's copy assignment"), std::string::npos);
    // The dependencies come after the copy and the assignment, so this line shows that the failed
    // steps did not end the check.
    EXPECT_NE(check.out.find("  dependencies: none"), std::string::npos) << check.out;
    EXPECT_NE(check.err.find("a step of a plug-in channel's life failed"), std::string::npos) << check.err;
}

// A plug-in's texts in another code page than UTF-8 are listed, their bytes read as Latin-1.
TEST_F(ChannelhostTest, TypesListsAPlugInWhoseWordsAreNotUtf8) {
    std::string plugins = PluginFolderWith(folder_, BARE_PLUGIN_PATH, "Bare.so");
    // JSON text has to be UTF-8, so the single byte B0 from the plug-in cannot be passed on as it
    // is.
    ProcessResult json = Channelhost({"types", "--json", "--plugins", plugins});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json all = nlohmann::json::parse(json.out);
    auto bare = std::find_if(all.begin(), all.end(), [](const nlohmann::json& t) { return t["type"] == "Bare"; });
    ASSERT_NE(bare, all.end()) << json.out;
    // B0 is the degree sign in Latin-1, and in UTF-8 it takes the two bytes C2 B0. The literal is
    // split before the C because a C right after \xB0 would be read as another hexadecimal digit.
    EXPECT_EQ((*bare)["slots"][0]["description"].get<std::string>(), "IN temperature in \xC2\xB0" "C");
    ProcessResult text = Channelhost({"types", "--plugins", plugins});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("\"IN temperature in \xC2\xB0" "C\""), std::string::npos) << text.out;
}

// As root every folder is readable, so the program runs as nobody for this one.
TEST_F(ChannelhostTest, AnUnreadablePlugInFolderIsNamedWithTheReason) {
    std::string plugins = folder_ + "/closed";
    fs::create_directory(plugins);
    // The outer folder is opened to everyone and the inner one to its owner alone. The program can
    // then reach the plug-in folder but not read it, so the error concerns the folder the test is
    // about.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(plugins, fs::perms::owner_all);
    // setpriv changes the user and group to 65534 before it starts the program, which takes root
    // rights. It has to be the first argument, so RunProcess is called directly and not through
    // Channelhost.
    ProcessResult r = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
                                  "types", "--plugins", plugins},
                                 60s);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"channelhost: plug-in folder " + plugins +
                                                     " cannot be read: Permission denied"});
}

TEST_F(ChannelhostTest, ThePlugInFolderComesFromTheEnvironmentWhenNotGiven) {
    // The graph needs a plug-in type, so the exit code alone tells whether the plug-ins were
    // found.
    std::string graph = Write("g.json", R"({"channels": [{"name": "s", "type": "Packetsmith"}], "run": []})");
    channelhost_test::StartOptions elsewhere;
    // This folder holds the graph file and no library, so the check can fail only if the variable
    // is followed and not the folder beside the program.
    elsewhere.environment = {"CHANNELHOST_PLUGINS=" + folder_};
    ProcessResult empty = Channelhost({"check", graph}, elsewhere);
    EXPECT_EQ(empty.exitCode, 2) << "no plug-ins in that folder";
    elsewhere.environment = {std::string("CHANNELHOST_PLUGINS=") + TOOLKIT_PLUGIN_DIR};
    EXPECT_EQ(Channelhost({"check", graph}, elsewhere).exitCode, 0);
    EXPECT_EQ(Channelhost({"check", graph}).exitCode, 0) << "beside the program, without the variable";
}

TEST_F(ChannelhostTest, LoopbackSendsTheMessageThroughFivePlugInsEveryFrame) {
    std::string graph = Example("loopback", testing_support::FreeUdpPort());
    // The number of frames is not given on the command line, so the four lines expected below come
    // from the example's own setting.
    ProcessResult r = Channelhost({"run", graph, "--rate", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = r.OutLines();
    std::vector<std::string> expected;
    // The count rises by one in each frame and the other values stay. A frame that lost its
    // message, or took it twice, would break the sequence.
    for (int count = 1; count <= 4; ++count)
        expected.push_back("trace received: pattern=\"/demo/hello\" count=" + std::to_string(count) +
                           " x=1 y=2 z=0.5 text=\"hi\"");
    // Only the trace lines are compared, because the plug-ins' info and debug lines stand among
    // them.
    EXPECT_EQ(Starting(lines, "trace "), expected) << r.out;
    for (const char* plugin : {"Packetsmith", "Portfling", "Portcatch", "Argsifter", "Bundlesieve"})
        EXPECT_TRUE(Has(lines, std::string("info: Plug-in ") + plugin)) << plugin;
    // The two last lines are taken by iterator below, so there must be at least two.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"debug: Portcatch: destructor call ...", "debug: Portfling: destructor call ..."}))
        << "every instance is destroyed at the end, the last made first";
}

TEST_F(ChannelhostTest, FramesQuietAndStatusShapeTheOutput) {
    std::string graph = Example("loopback", testing_support::FreeUdpPort());
    // --frames 2 takes precedence over the four frames in the file.
    ProcessResult r = Channelhost({"run", graph, "--frames", "2", "--rate", "0", "--quiet", "--status"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = r.OutLines();
    EXPECT_TRUE(Starting(lines, "debug: ").empty()) << r.out;
    EXPECT_FALSE(Starting(lines, "info: ").empty());
    ASSERT_GE(lines.size(), 8u) << r.out;
    // Two frames of four lines each: one trace and three status lines. The channel "listen" runs
    // twice in a frame, before "build" and after "send", but has one status line, printed after
    // the frame's trace.
    std::vector<std::string> frames(lines.end() - 8, lines.end());
    // The 40 bytes are those of a message with five arguments: 12 for the address with its
    // padding, 8 for the comma and five tags, 16 for four numbers and 4 for "hi".
    EXPECT_EQ(frames, (std::vector<std::string>{
                          "trace received: pattern=\"/demo/hello\" count=1 x=1 y=2 z=0.5 text=\"hi\"",
                          "status listen: 40", "status build: 40", "status send: 40",
                          "trace received: pattern=\"/demo/hello\" count=2 x=1 y=2 z=0.5 text=\"hi\"",
                          "status listen: 40", "status build: 40", "status send: 40"}))
        << "a 40-byte message built, sent and taken in each frame";
}

TEST_F(ChannelhostTest, MonitorPrintsEveryMessageAndEveryBundleElementUntilCtrlC) {
    std::uint16_t port = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", Example("monitor", port)});
    // A datagram sent before the socket is open is lost, so nothing is sent until the plug-in
    // reports its socket.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Portcatch: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    ASSERT_TRUE(peer.SendTo(port, Message("/test", {I(1), F(2.5f), S("hello")})));
    // The bundle follows only when the first message has been printed, so the order of the lines
    // does not depend on timing.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("trace osc:", 0) == 0; }, 10s));
    // A nested bundle is no message: the decoder answers -3 and writes nothing, so no line.
    ASSERT_TRUE(peer.SendTo(port, Bundle({Message("/a", {F(1.5f)}), Message("/b", {S("x"), S("y")}),
                                          Bundle({Message("/nested", {F(7)})})})));
    // "/b" is the last element that gives a line; once it is there, the signal cannot cut off
    // anything expected.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("address=\"/b\"") != std::string::npos; }, 10s));
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = r.OutLines();
    // Numbers and strings are counted separately: with the tags ",ifs" the integer and the float
    // are v1 and v2, and the string is s1. The full comparison also shows that "/nested" gave no
    // line.
    EXPECT_EQ(Starting(lines, "trace "),
              (std::vector<std::string>{
                  "trace osc: from=\"127.0.0.1\" address=\"/test\" tags=\",ifs\" v1=1 v2=2.5 s1=\"hello\"",
                  "trace osc: from=\"127.0.0.1\" address=\"/a\" tags=\",f\" v1=1.5",
                  "trace osc: from=\"127.0.0.1\" address=\"/b\" tags=\",ss\" s1=\"x\" s2=\"y\"",
              }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "debug: Portcatch: destructor call ...") << "Ctrl-C destroys every instance";
}

// The monitor shows what the message at hand has: after a message with four numbers, one with a
// single number shows that number only, not the three the first one left in the graph. Sent as
// the README does it, with the monitor as it runs there.
TEST_F(ChannelhostTest, MonitorShowsOnlyTheArgumentsOfTheMessageAtHand) {
    std::uint16_t port = testing_support::FreeUdpPort();
    // --quiet drops the debug line that tells of the open socket, so this test cannot wait for it
    // as others do.
    ChildProcess host({program, "run", Example("monitor", port), "--quiet"});
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    bool four = false;  // the socket exists after the first frame: resend until it shows
    // Up to 50 tries of 200 ms each, so at most about 10 seconds. WaitForLine goes on behind the
    // lines it has already seen, and a message that was lost is simply sent again.
    for (int attempt = 0; attempt < 50 && !four; ++attempt) {
        ASSERT_TRUE(peer.SendTo(port, Message("/four", {F(1), F(2), I(3), F(4)})));
        four = host.WaitForLine(traced("/four"), 200ms);
    }
    ASSERT_TRUE(four) << host.OutSoFar();
    ASSERT_TRUE(peer.SendTo(port, Message("/one", {F(5)})));
    ASSERT_TRUE(host.WaitForLine(traced("/one"), 10s)) << host.OutSoFar();
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> traces = Starting(r.OutLines(), "trace ");
    ASSERT_GE(traces.size(), 2u);
    // The first message may have been sent and printed more than once, so only the first and the
    // last trace are compared.
    EXPECT_EQ(traces.front(), "trace osc: from=\"127.0.0.1\" address=\"/four\" tags=\",ffif\" v1=1 v2=2 v3=3 v4=4");
    // No v2 to v4 here, although the graph held 2, 3 and 4 from the message before.
    EXPECT_EQ(traces.back(), "trace osc: from=\"127.0.0.1\" address=\"/one\" tags=\",f\" v1=5");
}

// Everything that waited is taken in one frame: at one frame a second, a burst sent between two
// frames is handled whole in the next, strings, an empty datagram and messages alike, each with
// its own line.
TEST_F(ChannelhostTest, MonitorTakesEveryDatagramThatWaitedEachFrame) {
    std::uint16_t port = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", Example("monitor", port), "--quiet", "--status", "--rate", "1"});
    // The first status line means that a frame has ended with the socket open and nothing waiting.
    // At one frame a second this leaves about a second to send the whole burst before the next
    // frame.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "status drain: 0"; }, 10s)) << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    const int burst = 12;
    for (int k = 0; k < burst; ++k) {
        // The empty datagram goes out in the middle, before message 5, so a drain that took it for
        // the end would leave seven messages behind.
        if (k == 5) {
            ASSERT_TRUE(peer.SendTo(port, {}));
        }
        ASSERT_TRUE(peer.SendTo(port, Message("/m" + std::to_string(k), {S("s" + std::to_string(k))})));
    }
    // Waits for the first frame that took something; its number is checked at the end against the
    // whole output.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("status drain: ", 0) == 0 && l != "status drain: 0"; }, 10s))
        << host.OutSoFar();
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    std::vector<std::string> lines = r.OutLines();
    std::vector<std::string> expected;
    for (int k = 0; k < burst; ++k)
        expected.push_back("trace osc: from=\"127.0.0.1\" address=\"/m" + std::to_string(k) + "\" tags=\",s\" s1=\"s" +
                           std::to_string(k) + "\"");
    // Twelve trace lines in the order of sending. The empty datagram adds none and shows only in
    // the status, which is 13.
    EXPECT_EQ(Starting(lines, "trace "), expected);
    EXPECT_TRUE(Has(lines, "status drain: " + std::to_string(burst + 1))) << "one frame took them all, the empty one too:\n"
                                                                          << r.out;
}

// With its port held by another program the monitor's first failure reaches stderr once, in
// words, whatever --quiet says; the decoder does not run on the failure, and --quiet leaves no
// banner either. The reader heard nothing all run: the run says so at its end and exits 1.
TEST_F(ChannelhostTest, ATakenPortIsReportedOnceInWordsEvenWhenQuiet) {
    // The peer keeps its socket open for the whole test, and the graph is given that same port.
    testing_support::UdpPeer holder;
    ASSERT_TRUE(holder.Ok());
    std::string graph = Example("monitor", holder.Port());
    for (bool quiet : {true, false}) {
        // With 30 frames, a failure met again in later frames would show as repeated lines; the
        // list below allows one.
        std::vector<std::string> args = {"run", graph, "--frames", "30", "--rate", "0"};
        if (quiet) args.push_back("--quiet");
        ProcessResult r = Channelhost(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.ErrLines(), (std::vector<std::string>{
                                    "channelhost: catch (Portcatch): UDP port " + std::to_string(holder.Port()) +
                                        " is already in use (-10048)",
                                    "channelhost: the run ends with catch (Portcatch) not listening (its failure is "
                                    "above); exit code 1"}))
            << "quiet " << quiet;
        EXPECT_EQ(r.out.find("Buffer underflow"), std::string::npos) << "the failure is no datagram:\n" << r.out;
        // Without --quiet the plug-ins' own lines may appear on stdout, so only the quiet run must
        // print nothing.
        if (quiet) {
            EXPECT_EQ(r.out, "") << "no banner, no debug line";
        }
    }
}

// A graph whose every reader cannot listen hears nothing: an endless run ends after its first
// frame, exit code 1, with the line naming the readers, as oscdump on a taken port ends at once.
// A graph with a reader that listens runs on, and so does one whose failing reader is marked
// optional; both still end with exit code 1 and the line.
TEST_F(ChannelhostTest, AGraphWhoseEveryReaderCannotListenEndsAtOnce) {
    testing_support::UdpPeer holder, secondHolder;
    ASSERT_TRUE(holder.Ok() && secondHolder.Ok());
    const std::string held = std::to_string(holder.Port());
    const std::string alsoHeld = std::to_string(secondHolder.Port());
    const std::string free = std::to_string(testing_support::FreeUdpPort());
    auto graph = [&](const std::string& name, const std::string& otherPort, const std::string& optional) {
        return Write(name + ".json", R"({"channels": [
            {"name": "catch", "type": "Portcatch", "children": {"1": )" + held + "}" + optional + R"(},
            {"name": "other", "type": "Harkport", "children": {"1": )" + otherPort + "}" + optional + R"(}],
          "run": ["catch", "other"], "frames": 0, "rate": 100})");
    };
    const std::string taken = "channelhost: catch (Portcatch): UDP port " + held + " is already in use (-10048)";

    ProcessResult r = RunProcess({program, "run", graph("deaf", alsoHeld, ""), "--quiet", "--status"}, 10s);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.ErrLines(), (std::vector<std::string>{
                                taken, "channelhost: other (Harkport): UDP port " + alsoHeld + " is already in use (-10048)",
                                "channelhost: the run ends with catch (Portcatch), other (Harkport) not listening (its "
                                "failure is above); exit code 1"}));
    EXPECT_EQ(Starting(r.OutLines(), "status catch: "), std::vector<std::string>{"status catch: -10048"}) << "one frame";

    struct Case {
        const char* name;
        std::string otherPort;
        std::string optional;
    } cases[] = {
        {"another reader listens", free, ""},
        {"both fail, both optional", alsoHeld, R"(, "optional": true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult runsOn =
            RunProcess({program, "run", graph("runs-on", c.otherPort, c.optional), "--quiet", "--status", "--frames", "20"}, 30s);
        EXPECT_EQ(runsOn.exitCode, 1) << runsOn.err;
        EXPECT_EQ(Starting(runsOn.OutLines(), "status catch: ").size(), 20u) << "ran every frame";
        ASSERT_FALSE(runsOn.ErrLines().empty());
        EXPECT_EQ(runsOn.ErrLines().front(), taken);
        EXPECT_NE(runsOn.ErrLines().back().find("not listening (its failure is above); exit code 1"), std::string::npos);
    }
    ProcessResult sender = Channelhost({"check", Write("sender.json", R"({"channels": [
        {"name": "fling", "type": "Portfling", "optional": true}], "run": []})")});
    EXPECT_EQ(sender.exitCode, 2);
    EXPECT_NE(sender.err.find("field \"optional\": only a reader (Portcatch, Harkport) may be optional"), std::string::npos)
        << sender.err;
}

// A datagram too large for the receive area (-10040) is a failure, not a message: the one before
// it is not delivered a second time, and the failure is said in words.
TEST_F(ChannelhostTest, AnOversizedDatagramIsNoSecondDeliveryOfTheLastMessage) {
    std::uint16_t port = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", Example("monitor", port), "--quiet"});
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    // The socket exists after the first frame; resend until the first message shows.
    bool first = false;
    for (int attempt = 0; attempt < 50 && !first; ++attempt) {
        ASSERT_TRUE(peer.SendTo(port, Message("/first", {F(1)})));
        first = host.WaitForLine(traced("/first"), 200ms);
    }
    ASSERT_TRUE(first) << host.OutSoFar();
    // The 2000 bytes are larger than the receive area, and "/after" follows at once. It shows that
    // reading goes on after the failure.
    ASSERT_TRUE(peer.SendTo(port, std::vector<std::uint8_t>(2000, 'x')));
    ASSERT_TRUE(peer.SendTo(port, Message("/after", {F(2)})));
    ASSERT_TRUE(host.WaitForLine(traced("/after"), 10s)) << host.OutSoFar();
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> traces = Starting(r.OutLines(), "trace ");
    ASSERT_GE(traces.size(), 2u);
    // All lines but the last must be "/first", however often it had to be sent. Neither the large
    // datagram nor its failure may add a line with another address.
    EXPECT_EQ(std::count_if(traces.begin(), traces.end(), traced("/first")), static_cast<long>(traces.size() - 1))
        << r.out;
    EXPECT_NE(traces.back().find("address=\"/after\""), std::string::npos);
    for (std::size_t i = 1; i + 1 < traces.size(); ++i) EXPECT_EQ(traces[i], traces[0]) << "resent, not repeated";
    // One line for the failure, and the exit code above is still 0: the reader was listening and
    // only one datagram was dropped.
    EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"channelhost: catch (Portcatch): UDP port " + std::to_string(port) +
                                                     ": a datagram was larger than the receive area and was dropped "
                                                     "(-10040)"});
}

TEST_F(ChannelhostTest, HarkportPrintsItsOutputsWhenTheyChangeUntilSigterm) {
    std::uint16_t port = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", Example("harkport", port)});
    // The debug line tells that the socket is open, so the messages below, each sent once, are not
    // lost.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Harkport: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(port, Message("/fader", {F(0.25f)})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("/fader") != std::string::npos; }, 10s));
    ASSERT_TRUE(peer.SendTo(port, Message("/fader", {F(0.25f)})));  // the same again: no new line
    ASSERT_TRUE(peer.SendTo(port, Message("/pos", {F(1), F(2), F(0.5f)})));
    // "/pos" was sent after the repeated "/fader", so when it shows, the repeat has been handled
    // and can no longer add a line.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("/pos") != std::string::npos; }, 10s));
    host.Signal(SIGTERM);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = r.OutLines();
    // The first line shows the outputs before any message. A single float goes to the value and
    // three floats go to the vector; what a message does not carry stays, so the value is still
    // 0.25 beside "/pos".
    EXPECT_EQ(Starting(lines, "trace "),
              (std::vector<std::string>{
                  "trace heard: address=null value=0 vector=(0, 0, 0) string=null",
                  "trace heard: address=\"/fader\" value=0.25 vector=(0, 0, 0) string=null",
                  "trace heard: address=\"/pos\" value=0.25 vector=(1, 2, 0.5) string=null",
              }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "debug: Harkport: destructor call ...") << "SIGTERM destroys every instance";
}

// Harkport answers a string message with the status before it, 0 after an empty poll; the
// example drains by the sender port it writes instead, so a run of strings is taken in one frame.
TEST_F(ChannelhostTest, HarkportTakesEveryMessageThatWaitedStringsIncluded) {
    std::uint16_t port = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", Example("harkport", port), "--quiet", "--status", "--rate", "1"});
    // As in the monitor's burst test, the first status line marks the start of a pause of about a
    // second, in which all five messages are sent.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "status drain: 0"; }, 10s)) << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    for (const char* word : {"one", "two", "three"}) ASSERT_TRUE(peer.SendTo(port, Message("/name", {S(word)})));
    ASSERT_TRUE(peer.SendTo(port, Message("/go", {})));  // refused: -1
    ASSERT_TRUE(peer.SendTo(port, Message("/name", {S("four")})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("status drain: ", 0) == 0 && l != "status drain: 0"; }, 10s))
        << host.OutSoFar();
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    std::vector<std::string> lines = r.OutLines();
    // The refused "/go" still changes the outputs: the address becomes empty while the string
    // "three" stays, so it has a line of its own. "four" behind it shows that the refusal did not
    // end the drain.
    EXPECT_EQ(Starting(lines, "trace "),
              (std::vector<std::string>{
                  "trace heard: address=null value=0 vector=(0, 0, 0) string=null",
                  "trace heard: address=\"/name\" value=0 vector=(0, 0, 0) string=\"one\"",
                  "trace heard: address=\"/name\" value=0 vector=(0, 0, 0) string=\"two\"",
                  "trace heard: address=\"/name\" value=0 vector=(0, 0, 0) string=\"three\"",
                  "trace heard: address=\"\" value=0 vector=(0, 0, 0) string=\"three\"",
                  "trace heard: address=\"/name\" value=0 vector=(0, 0, 0) string=\"four\"",
              }));
    // Three names, the refused message and the last name make five, all counted in one status
    // line.
    EXPECT_TRUE(Has(lines, "status drain: 5")) << "one frame took all five:\n" << r.out;
}

TEST_F(ChannelhostTest, SendSendsAChangingValueEveryFrame) {
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    // The run is over before anything is received; the three datagrams wait in the peer's socket.
    ProcessResult r = Channelhost({"run", Example("send", peer.Port()), "--frames", "3", "--rate", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> datagram;
        ASSERT_TRUE(peer.Receive(datagram, 2000)) << "datagram " << k;
        // Compared byte by byte with a message built by hand. The integer is the frame number from
        // 0 and the float grows by 0.125, which a float holds exactly: 0, 0.125, 0.25.
        EXPECT_EQ(datagram, Message("/channelhost/saw", {I(k), F(0.125f * static_cast<float>(k))})) << k;
    }
}

// --set moves the example's port and changes its address text without a copy of the graph.
TEST_F(ChannelhostTest, SetGivesAValueOrATextAnotherValueForTheRun) {
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    ProcessResult r = Channelhost({"run", examples + "send.json", "--frames", "2", "--rate", "0", "--set",
                                   "send.1=" + std::to_string(peer.Port()), "--set", "build.1=/other", "--set", "index=7"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int k = 0; k < 2; ++k) {
        std::vector<std::uint8_t> datagram;
        ASSERT_TRUE(peer.Receive(datagram, 2000)) << "datagram " << k;
        EXPECT_EQ(datagram, Message("/other", {I(7 + k), F(0.125f * static_cast<float>(k))})) << k;
    }
}

TEST_F(ChannelhostTest, ABadSetIsBadInputNamingTheSetting) {
    std::string graph = examples + "send.json";
    struct Case {
        std::string setting;
        std::string expected;  // after "channelhost: GRAPH: "
    } cases[] = {
        {"send.1=nine", "--set \"send.1=nine\": \"send.1\" is a Value; \"nine\" is not a number"},
        {"send.1=", "--set \"send.1=\": \"send.1\" is a Value; \"\" is not a number"},
        {"send.1=1e39", "channel \"send.1\", field \"value\": is out of the range of a float"},
        {"ghost=1", "--set \"ghost=1\": no channel named \"ghost\""},
        {"send=1", "--set \"send=1\": sets a Value or a Text; \"send\" is a Portfling"},
        {"send.1", "--set \"send.1\": must be NAME=VALUE, the name of a Value or Text channel and its value"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"check", "run"}) {
            ProcessResult r = Channelhost({command, graph, "--set", c.setting});
            EXPECT_EQ(r.exitCode, 2) << c.setting;
            EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"channelhost: " + graph + ": " + c.expected})
                << c.setting << " (" << command << ")";
        }
    }
}

// What the UDP channels would take differently from what the file seems to say is a warning:
// check still passes.
TEST_F(ChannelhostTest, CheckWarnsOfAnIpThatIsNoNumbersAndOfAPortOutOfRange) {
    std::string graph = examples + "send.json";
    const std::string ipWarning = "channelhost: " + graph + ": channel \"send\", children \"0\": warning: the IP ";
    const std::string portWarning = "channelhost: " + graph + ": channel \"send\", children \"1\": warning: the port ";
    struct Case {
        std::string setting;
        std::string expected;  // the one line on stderr, empty for none
    } cases[] = {
        {"send.0=localhost", ipWarning + "\"localhost\" is not four dotted numbers; the channel takes an IPv4 address in "
                                       "numbers only (127.0.0.1 for this machine), no host name"},
        {"send.0=127.1", ipWarning + "\"127.1\" is not four dotted numbers; the channel takes an IPv4 address in numbers "
                                   "only (127.0.0.1 for this machine), no host name"},
        {"send.0=256.0.0.1", ipWarning + "\"256.0.0.1\" is not four dotted numbers; the channel takes an IPv4 address in "
                                       "numbers only (127.0.0.1 for this machine), no host name"},
        {"send.1=70000", portWarning + "70000 is not a whole number from 0 to 65535; the channel would use 4464"},
        {"send.1=9000.5", portWarning + "9000.5 is not a whole number from 0 to 65535; the channel would use 9000"},
        {"send.1=-1", portWarning + "-1 is not a whole number from 0 to 65535; the channel would use 65535"},
        {"send.0=192.168.0.255", ""},
        {"send.1=65535", ""},
    };
    for (const Case& c : cases) {
        ProcessResult r = Channelhost({"check", graph, "--set", c.setting});
        EXPECT_EQ(r.exitCode, 0) << c.setting << ": " << r.err;
        EXPECT_EQ(r.ErrLines(), c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
            << c.setting;
    }
}

// "localhost" warned of by check fails at run time as the broadcast address it reads as, and
// the failure line says so.
TEST_F(ChannelhostTest, AHostNameAsPortflingsIpFailsAsTheBroadcastAddressItReadsAs) {
    const std::string graph = examples + "send.json";
    ProcessResult r = Channelhost({"run", graph, "--set", "send.0=localhost", "--frames", "1", "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << "a send that failed is no reader that stopped listening";
    EXPECT_EQ(r.ErrLines(), (std::vector<std::string>{
                                "channelhost: " + graph + ": channel \"send\", children \"0\": warning: the IP "
                                "\"localhost\" is not four dotted numbers; the channel takes an IPv4 address in numbers "
                                "only (127.0.0.1 for this machine), no host name",
                                "channelhost: send (Portfling): sending to \"localhost\" port 9000: permission denied (a "
                                "broadcast address, or a port this user may not use): \"localhost\" is no IPv4 address "
                                "in numbers, so it reads as 255.255.255.255, the broadcast address (127.0.0.1 is this "
                                "machine) (-10013)"}));
}

TEST_F(ChannelhostTest, PixelsDrawsItsPatternAndWritesThePicture) {
    std::string graph = Example("pixels", testing_support::FreeUdpPort());
    // The number of frames comes from the example. The picture has 128 by 128 = 16384 pixels and
    // the checks go up to frame 16383, so each pixel has a frame of its own.
    ProcessResult r = Channelhost({"run", graph, "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    texture_tests::RgbaImage picture = texture_tests::ReadPng(folder_ + "/pixels.png");
    ASSERT_TRUE(picture.ok) << picture.error;
    EXPECT_EQ(picture.width, 128u);
    EXPECT_EQ(picture.height, 128u);
    // Frame k draws row k / 128, column k % 128, red (k % 128) / 128 and green k / 16384.
    for (std::uint32_t k : {0u, 1u, 127u, 128u, 5000u, 16383u}) {
        std::uint32_t row = k / 128, col = k % 128;
        auto pixel = picture.At(col, row);
        // Colours are cut and not rounded, hence the conversion through int. In frame 5000 red is
        // 255 * 8 / 128 = 15.9, stored as 15, and green is 255 * 5000 / 16384 = 77.8, stored as
        // 77.
        EXPECT_EQ(pixel[0], static_cast<std::uint8_t>(static_cast<int>(255.0 * col / 128))) << "red of frame " << k;
        EXPECT_EQ(pixel[1], static_cast<std::uint8_t>(static_cast<int>(255.0 * k / 16384))) << "green of frame " << k;
        EXPECT_EQ(pixel[3], 255) << "alpha of frame " << k;
    }
    // Also checks blue, which the loop leaves out.
    EXPECT_EQ(picture.At(0, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

// draw.json as the README runs it: endless, a hundred frames a second, a pixel sent from outside
// stays as drawn (no pattern paints over it) and is in the picture that SIGTERM writes, on a
// canvas that starts opaque black.
TEST_F(ChannelhostTest, DrawDrawsPixelsFromOutsideAndWritesThemOnSigterm) {
    std::uint16_t port = testing_support::FreeUdpPort();
    // --frames 0 makes the run endless, so it ends by the signal below.
    ChildProcess host({program, "run", Example("draw", port), "--frames", "0", "--rate", "100"});
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Portcatch: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer peer;
    // The arguments are row, column, red, green and blue. The row comes first here, while At takes
    // the column first.
    ASSERT_TRUE(peer.SendTo(port, Message("/pixel", {F(3), F(4), F(1), F(0), F(0.5f)})));
    // The test takes this line as the sign that the pixel has arrived; a signal sent earlier could
    // end the run before it is drawn.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: initial passed...."; }, 10s));
    std::this_thread::sleep_for(200ms);  // twenty frames more, in which nothing may paint over it
    host.Signal(SIGTERM);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    texture_tests::RgbaImage picture = texture_tests::ReadPng(folder_ + "/drawing.png");
    ASSERT_TRUE(picture.ok) << picture.error;
    // A blue of 0.5 is 127.5 of 255 and is cut to 127.
    EXPECT_EQ(picture.At(4, 3), (std::vector<std::uint8_t>{255, 0, 127, 255})) << "row 3, column 4";
    for (std::uint32_t x : {0u, 5u, 127u})
        EXPECT_EQ(picture.At(x, 0), (std::vector<std::uint8_t>{0, 0, 0, 255})) << "untouched, column " << x;
}

// The reference's walk-through: a fader's /1/fader1 0.25 arrives, is scaled by 100 and leaves as
// /volume 25; ports moved with --set, as the reference shows.
TEST_F(ChannelhostTest, FaderScalesAPhoneFaderAndSendsItOnAsVolume) {
    testing_support::UdpPeer receiver;
    ASSERT_TRUE(receiver.Ok());
    std::uint16_t inPort = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", examples + "fader.json", "--set", "hark.1=" + std::to_string(inPort), "--set",
                       "send.1=" + std::to_string(receiver.Port())});
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Harkport: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer phone;
    ASSERT_TRUE(phone.SendTo(inPort, Message("/1/fader1", {F(0.25f)})));
    std::vector<std::uint8_t> datagram;
    ASSERT_TRUE(receiver.Receive(datagram, 5000));
    EXPECT_EQ(datagram, Message("/volume", {F(25.0f)}));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("level=25") != std::string::npos; }, 10s));
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.OutLines(), "trace show: fader=0.25 level=25")) << r.out;
    EXPECT_FALSE(receiver.Receive(datagram, 100)) << "one message in, one message out";
}

// Three Drains of a million within one another over a Match that always matches: a frame that
// would not end in a lifetime. check warns of it; run ends at the first Ctrl-C, in the middle of
// the frame, and writes the picture.
TEST_F(ChannelhostTest, ACtrlCEndsAFrameDeepInNestedDrainsAndCheckWarnsOfSuchAFrame) {
    const std::string png = folder_ + "/kept.png";
    // "once" has no max and evaluates far fewer times than the limit. "outer" stands in the run
    // list twice, at positions 1 and 2, to show that it is warned of once, with the first
    // position.
    const std::string graph = Write("nested.json", R"({"channels": [
        {"name": "address", "type": "Text", "text": "/a"},
        {"name": "always", "type": "Match", "pattern": "/a", "children": ["address"]},
        {"name": "inner", "type": "Drain", "max": 1000000, "children": ["always"]},
        {"name": "middle", "type": "Drain", "max": 1000000, "children": ["inner"]},
        {"name": "outer", "type": "Drain", "max": 1000000, "children": ["middle"]},
        {"name": "once", "type": "Drain", "children": ["always"]},
        {"name": "canvas", "type": "Texture", "width": 2, "height": 2, "fill": [1, 1, 1, 1], "png": ")" + png + R"("}],
      "run": ["once", "outer", "outer"]})");
    // Three Drains of 1000000 multiply to 1e18 evaluations, and the warning starts above 1000000.
    const std::string warning = "channelhost: " + graph + ": field \"run\" [1]: warning: one frame may evaluate \"outer\" "
                                "and the channels it evaluates 1e+18 times (a Drain evaluates its child up to its max "
                                "times, and Drains within Drains multiply), more than 1000000; such a frame may never "
                                "end in practice, and a stop (Ctrl-C) ends it at its next evaluation; lower a Drain's max";
    // check only loads the graph and runs no frame, so it ends at once even here.
    ProcessResult checked = Channelhost({"check", graph});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.ErrLines(), std::vector<std::string>{warning}) << "once for the channel, not for the Drain of 10000";

    ChildProcess host({program, "run", graph, "--quiet"});
    // Gives the program time to load and to get deep into the first frame, so that the signal
    // meets it there.
    std::this_thread::sleep_for(300ms);
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_FALSE(r.timedOut) << "the first Ctrl-C ends the frame";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.ErrLines(), std::vector<std::string>{warning});
    texture_tests::RgbaImage picture = texture_tests::ReadPng(png);
    ASSERT_TRUE(picture.ok) << picture.error;
    // The canvas is filled with ones, which are 255 in the file, so the picture was written
    // although its frame was broken off.
    EXPECT_EQ(picture.At(1, 1), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// A picture write that fails when the run ends (a file-size limit standing in for a full disk)
// fails the run and leaves the picture of an earlier run as it was.
TEST_F(ChannelhostTest, APictureThatCannotBeWrittenFailsTheRunAndKeepsTheEarlierOne) {
    std::string png = folder_ + "/canvas.png";
    std::string graph = Write("g.json", R"({"channels": [
        {"name": "canvas", "type": "Texture", "width": 1024, "height": 1024, "png": ")" + png + R"("},
        {"name": "x", "type": "Value", "value": 1}, {"name": "y", "type": "Value", "step": 7, "wrap": 1024},
        {"name": "r", "type": "Value", "step": 0.37, "wrap": 1}, {"name": "one", "type": "Value", "value": 1},
        {"name": "dab", "type": "Dotdabber", "children": {"0": "canvas", "1": "x", "2": "y", "3": "r", "4": "one", "5": "r"}}],
      "run": ["dab"], "frames": 1})");
    // The first run has one frame from the file and leaves a picture of 1024 by 1024 pixels. Its
    // size is the measure for the limit below.
    ASSERT_EQ(Channelhost({"run", graph, "--quiet"}).exitCode, 0);
    std::uintmax_t earlier = fs::file_size(png);

    // prlimit starts the program with a limit on file size of half the earlier picture. The 300
    // frames draw further pixels, so the new picture does not fit. A write over the limit also
    // raises SIGXFSZ, which kills a program that does not handle it; exit code 1 shows that this
    // did not happen.
    ProcessResult r = RunProcess({"/usr/bin/prlimit", "--fsize=" + std::to_string(earlier / 2), program, "run", graph,
                                  "--frames", "300", "--rate", "0", "--quiet"},
                                 60s);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::vector<std::string> lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // The reason after the path is the system's and is left open.
    EXPECT_EQ(lines[0].rfind("channelhost: channel \"canvas\", field \"png\": cannot write " + png + ": ", 0), 0u)
        << lines[0];
    EXPECT_EQ(fs::file_size(png), earlier) << "the earlier picture is kept whole";
    EXPECT_TRUE(texture_tests::ReadPng(png).ok);
    // The two entries are the graph and the earlier picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2) << "no partial file left";
}

// The longest name a picture may have: the file it is written to first takes up to 29 bytes more.
TEST_F(ChannelhostTest, APngNameAsLongAsThePartialFileAllowsIsWritten) {
    const std::string png = folder_ + "/" + std::string(222, 'n') + ".png";  // 226 + 29 = 255
    // Nothing is run, so the picture comes only from the write at the end of the run.
    std::string graph = Write("g.json", R"({"channels": [{"name": "canvas", "type": "Texture", "width": 2, "height": 2, "png": ")" +
                                            png + R"("}], "run": [], "frames": 1})");
    ProcessResult r = Channelhost({"run", graph});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(texture_tests::ReadPng(png).ok);
}

// Every png path is checked when the graph loads, by check and run alike: one line naming the
// channel, exit 2, and nothing at the path is touched.
TEST_F(ChannelhostTest, APngPathThatCannotTakeThePictureIsRefusedWhenTheGraphLoads) {
    // Opening a FIFO for writing waits until someone reads it, so a check that tried the path by
    // opening it would hang here until it is killed.
    std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder_ + "/sub");
    std::string graphPath = folder_ + "/g.json";
    // Two rows lead through "sub/..", so paths must be compared by the file they reach and not as
    // text. The name of 226 letters and ".png" has 230 bytes; with 29 more that is 259, over the
    // limit of 255. The path is 231 bytes longer than the folder's because of the slash.
    struct Case {
        std::string png;
        std::string second;  // a second Texture's png, or empty
        std::string expected;
    } cases[] = {
        {folder_ + "/absent/x.png", "", "\"" + folder_ + "/absent/x.png\" cannot be written: its folder \"" + folder_ + "/absent\" does not exist"},
        {folder_ + "/sub", "", "\"" + folder_ + "/sub\" is a folder, not a PNG file"},
        {"/dev/null", "", "\"/dev/null\" is not a regular file (a device or a FIFO is never written)"},
        {fifo, "", "\"" + fifo + "\" is not a regular file (a device or a FIFO is never written)"},
        {graphPath, "", "\"" + graphPath + "\" is the graph file itself"},
        {folder_ + "/sub/../g.json", "", "\"" + folder_ + "/sub/../g.json\" is the graph file itself"},
        {"/proc/x.png", "", "\"/proc/x.png\" cannot be written: a file cannot be made in its folder \"/proc\" ("},
        {folder_ + "/a.png", folder_ + "/sub/../a.png", "\"" + folder_ + "/sub/../a.png\" is already the png of another Texture"},
        // A name a file may have, but the file the picture is written to first may not.
        {folder_ + "/" + std::string(226, 'n') + ".png", "",
         "\"" + (folder_ + "/" + std::string(226, 'n')).substr(0, 200) + "...\" (" + std::to_string(folder_.size() + 231) +
             " bytes) cannot be written: its file name of 230 bytes leaves no room for the name of the file the "
             "picture is written to first (that name and up to 29 bytes more, at most 255 bytes in that folder)"},
    };
    for (const Case& c : cases) {
        std::string channels = R"({"name": "canvas", "type": "Texture", "width": 2, "height": 2, "png": ")" + c.png + "\"}";
        if (!c.second.empty())
            channels += R"(, {"name": "second", "type": "Texture", "width": 2, "height": 2, "png": ")" + c.second + "\"}";
        // Always written to g.json, the path that two of the rows use as their picture.
        std::string graph = Write("g.json", R"({"channels": [)" + channels + R"(], "run": [], "frames": 1})");
        for (const char* command : {"check", "run"}) {
            ProcessResult r = Channelhost({command, graph});
            EXPECT_EQ(r.exitCode, 2) << c.png << " (" << command << ")";
            std::vector<std::string> lines = r.ErrLines();
            ASSERT_EQ(lines.size(), 1u) << c.png << " (" << command << "): " << r.err;
            // With two Textures the complaint names the second, since the first one's path was
            // good when it was met.
            std::string channel = c.second.empty() ? "canvas" : "second";
            // Compared from the start only, because the row for /proc ends at the bracket where
            // the system's reason begins.
            EXPECT_EQ(lines[0].rfind("channelhost: " + graph + ": channel \"" + channel + "\", field \"png\": " + c.expected, 0), 0u)
                << lines[0];
        }
    }
    // Each path was given to run as well, so this shows that neither the FIFO nor the device was
    // replaced by a file. Even the first Texture's good path was not written.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(folder_ + "/a.png"));
}

// A stop signal ends a run whose consumer stopped reading, with destructors and pictures, and
// SIGHUP (a closed terminal) ends it as SIGTERM does.
TEST_F(ChannelhostTest, AStopSignalEndsARunWhoseOutputIsBlocked) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A picture for each signal, so one left by an earlier pass cannot stand for this one.
        std::string png = folder_ + "/p" + std::to_string(signal) + ".png";
        // Four traces in each frame, without end and at rate 0, with a count that changes each
        // time: the output soon exceeds what a pipe holds.
        std::string graph = Write("g.json", R"({"channels": [
            {"name": "canvas", "type": "Texture", "width": 2, "height": 2, "png": ")" + png + R"("},
            {"name": "count", "type": "Value", "step": 1},
            {"name": "show", "type": "Trace", "children": ["count"]}],
          "run": ["show", "show", "show", "show"], "frames": 0, "rate": 0})");
        ChildProcess host({program, "run", graph});
        ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("trace ", 0) == 0; }, 10s));
        // Not reading from here on: the pipe fills within milliseconds and the run's write waits.
        std::this_thread::sleep_for(300ms);
        host.Signal(signal);
        // Must come before Finish, which reads the pipe and would free the blocked write. The run
        // would then end anyway and the test would prove nothing.
        bool ended = host.WaitForEndUnread(10s);
        ProcessResult r = host.Finish(10s);
        EXPECT_TRUE(ended) << "signal " << signal << ": the run waited for its consumer";
        // A signal number here would mean that the signal's default action ended the program,
        // without destructors or pictures.
        EXPECT_EQ(r.signal, 0) << "signal " << signal;
        EXPECT_EQ(r.exitCode, 0) << "signal " << signal << ": " << r.err;
        EXPECT_EQ(r.err, "") << "signal " << signal;
        EXPECT_TRUE(texture_tests::ReadPng(png).ok) << "signal " << signal << ": the picture is written";
    }
}

// Whether `text` holds a byte that a terminal may obey rather than show: a control character
// other than the line ends, DEL, or a byte of a C1 control (0x9B is CSI, alone or in UTF-8).
bool HoldsRawControls(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F || (c >= 0x80 && c < 0xA0)) return true;
    return false;
}

// A plug-in's type name, slot description and sink lines holding line breaks, ESC sequences and
// C1 controls reach no output as they are: `types`, check's problems, ok line and picture, a
// run's sink line and its failure line show them escaped, each on the one line it belongs to.
TEST_F(ChannelhostTest, APlugInsControlCharactersArePrintedEscaped) {
    const std::string plugins = NOISY_FOLDER;
    const std::string type = R"(Noisy\u001b[2J\nType\u009b)";  // as the graph names it, and as it is printed
    auto expectClean = [](const ProcessResult& r, const std::string& what) {
        EXPECT_FALSE(HoldsRawControls(r.out)) << what << " stdout: " << r.out;
        EXPECT_FALSE(HoldsRawControls(r.err)) << what << " stderr: " << r.err;
    };

    ProcessResult types = Channelhost({"types", "--plugins", plugins});
    expectClean(types, "types");
    EXPECT_TRUE(Has(types.OutLines(), type)) << types.out;
    EXPECT_NE(types.out.find(R"("IN level\u001b[31m\u009b1m\r")"), std::string::npos) << types.out;

    const std::string bad = Write("bad.json", R"({"channels": [{"name": "n", "type": ")" + type + R"(", "bogus": 1},
        {"name": "u", "type": "Nothing"}], "run": []})");
    ProcessResult check = Channelhost({"check", bad, "--plugins", plugins});
    expectClean(check, "check of a bad graph");
    ASSERT_EQ(check.ErrLines().size(), 2u) << check.err;
    EXPECT_NE(check.ErrLines()[0].find("a " + type + " channel has no such field"), std::string::npos) << check.err;
    EXPECT_NE(check.ErrLines()[1].find("known types: "), std::string::npos) << check.err;
    EXPECT_NE(check.ErrLines()[1].find(type), std::string::npos) << check.err;

    const std::string good = Write("good.json", R"({"channels": [{"name": "n", "type": ")" + type + R"(", "children": {"0": "v"}},
        {"name": "v", "type": "Value"}], "run": ["n"], "frames": 1, "rate": 0})");
    ProcessResult ok = Channelhost({"check", good, "--plugins", plugins});
    expectClean(ok, "check");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    ProcessResult dot = Channelhost({"check", good, "--plugins", plugins, "--dot"});
    expectClean(dot, "check --dot");
    // In DOT's own quoting: the line break one of the label's, the rest escaped.
    EXPECT_NE(dot.out.find(R"(Noisy\\u001b[2J\nType\\u009b)"), std::string::npos) << dot.out;
    EXPECT_NE(dot.out.find(R"(0 level\\u001b[31m\\u009b1m\\r)"), std::string::npos) << dot.out;

    ProcessResult run = Channelhost({"run", good, "--plugins", plugins});
    expectClean(run, "run");
    EXPECT_TRUE(Has(run.OutLines(), R"(debug: Noisy: \u001b]0;owned\u0007 failed)")) << run.out;
    const std::vector<std::string> failures = Starting(run.ErrLines(), "channelhost: n (");
    ASSERT_EQ(failures.size(), 1u) << run.err;
    EXPECT_EQ(failures[0], "channelhost: n (" + type + R"(): Noisy: \u001b]0;owned\u0007 failed (-5))");
}

// A stop that comes while the program is still starting (here: loading its plug-ins, held by
// Holdfast until the signal is sent) is kept for the run, which then ends at once and cleanly,
// writing its picture; a check, which has no clean stop, ends as the signal ends a program.
TEST_F(ChannelhostTest, AStopAtTheStartIsKeptForARunAndEndsACheck) {
    const std::string fifo = folder_ + "/hold";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* command : {"run", "check"}) {
        const std::string png = folder_ + "/" + command + ".png";
        const std::string graph = Write("g.json", R"({"channels": [
            {"name": "canvas", "type": "Texture", "width": 2, "height": 2, "png": ")" + png + R"("}],
          "run": ["canvas"], "frames": 0, "rate": 60})");
        channelhost_test::StartOptions options;
        options.environment = {"HOLDFAST_FIFO=" + fifo};
        ChildProcess host({program, command, graph, "--plugins", HOLDFAST_FOLDER}, options);
        ASSERT_TRUE(host.Started());
        // Opening the FIFO for writing succeeds once the plug-in has opened it for reading.
        int holder = -1;
        for (int tries = 0; tries < 1000 && holder < 0; ++tries) {
            holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (holder < 0) std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(holder, 0) << command << ": the plug-in never began loading";
        host.Signal(SIGINT);
        // The byte lets the plug-in finish loading; a check may be gone already (the signal
        // ended it), and a write with no reader left must fail, not end this test with SIGPIPE.
        void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
        const ssize_t written = ::write(holder, "x", 1);
        EXPECT_TRUE(written == 1 || errno == EPIPE) << command << ": " << std::strerror(errno);
        std::signal(SIGPIPE, previous);
        ::close(holder);
        const ProcessResult r = host.Finish(20s);
        ASSERT_FALSE(r.timedOut) << command;
        if (std::string(command) == "run") {
            EXPECT_EQ(r.signal, 0) << "the stop came before the run's own handling, and was kept for it: " << r.err;
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(texture_tests::ReadPng(png).ok) << "the picture is written";
        } else {
            EXPECT_EQ(r.signal, SIGINT) << "a check ends as the signal ends a program; exit code " << r.exitCode;
        }
    }
}

TEST_F(ChannelhostTest, AClosedOutputEndsAnEndlessRunCleanly) {
    ChildProcess host({program, "run", Example("loopback", testing_support::FreeUdpPort()), "--frames", "0", "--rate",
                       "0"});
    // The first trace shows that the run is under way, so the output closes in the middle of it
    // and not before the start.
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("trace ", 0) == 0; }, 10s));
    host.CloseOut();
    ProcessResult r = host.Finish(10s);
    EXPECT_FALSE(r.timedOut);
    // Writing to a pipe without a reader raises SIGPIPE, which kills a program by default. The run
    // has to see the failed write instead, report it and end with exit code 1.
    EXPECT_EQ(r.signal, 0) << "not killed by SIGPIPE";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("channelhost: cannot write the output: Broken pipe"), std::string::npos) << r.err;
}

}  // namespace
