// The built channelhost, run as a user runs it: on every example (its ports moved to free ones,
// its picture to a temporary folder), on bad graph files and bad plug-in folders, with signals.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/channelhost/child_process.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/udp_peer.h"
#include "tests/texture/png_reader.h"

namespace {

namespace fs = std::filesystem;
using channelhost_test::ChildProcess;
using channelhost_test::ProcessResult;
using channelhost_test::RunProcess;
using namespace std::chrono_literals;

const std::string program = CHANNELHOST_PATH;
const std::string examples = std::string(TOOLKIT_SOURCE_DIR) + "/examples/";

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// ---- OSC bytes built by hand, independently of the channels ----

struct Arg {
    char tag;
    float f = 0;
    std::int32_t i = 0;
    std::string s;
};
Arg F(float f) { return {'f', f, 0, {}}; }
Arg I(std::int32_t i) { return {'i', 0, i, {}}; }
Arg S(std::string s) { return {'s', 0, 0, std::move(s)}; }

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

std::vector<std::uint8_t> Bundle(const std::vector<std::vector<std::uint8_t>>& elements) {
    testing_support::OscBytes out;
    out.BundleHeader();  // time tag "immediately"
    for (const auto& e : elements) out.Element(e);
    return out;
}

// ---- Fixture: a temporary folder, examples rewritten into it ----

class ChannelhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/channelhost-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // The example `name` with every UDP channel's port Value set to `port`, every Texture's PNG
    // in the temporary folder and `edit` applied; the path of the copy.
    std::string Example(const std::string& name, std::uint16_t port,
                        const std::function<void(nlohmann::json&)>& edit = nullptr) {
        std::ifstream in(examples + name + ".json");
        nlohmann::json graph = nlohmann::json::parse(in);
        std::vector<std::string> portNames;
        for (auto& c : graph["channels"]) {
            std::string type = c["type"];
            if ((type == "Portcatch" || type == "Harkport" || type == "Portfling") && c["children"].contains("1"))
                portNames.push_back(c["children"]["1"]);
            if (type == "Texture" && c.contains("png")) c["png"] = folder_ + "/" + c["png"].get<std::string>();
        }
        EXPECT_FALSE(portNames.empty()) << name;
        for (auto& c : graph["channels"])
            if (std::find(portNames.begin(), portNames.end(), c["name"]) != portNames.end()) c["value"] = port;
        if (edit) edit(graph);
        return Write(name + ".json", graph.dump(2));
    }

    static ProcessResult Channelhost(std::vector<std::string> arguments, const channelhost_test::StartOptions& options = {}) {
        arguments.insert(arguments.begin(), program);
        return RunProcess(arguments, 60s, options);
    }

    std::string folder_;
};

TEST_F(ChannelhostTest, HelpExplainsTheCommandsAndExitsZero) {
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

TEST_F(ChannelhostTest, ABadCommandLineIsBadInput) {
    std::string graph = examples + "send.json";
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
        {"run", graph, "--bogus"},
        {"types", "--frames", "3"},
    };
    for (const auto& args : lines) {
        ProcessResult r = Channelhost(args);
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
        {"monitor", "ok, 19 channels, each frame runs: listen"},
        {"harkport", "ok, 7 channels, each frame runs: hark, heard"},
        {"send", "ok, 9 channels, each frame runs: build, send"},
        {"pixels", "ok, 29 channels, each frame runs: listen, generate, listen"},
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
         {"channel \"c\", field \"type\": unknown type \"PortCatch\"; known types: Value, Text, Buffer, Value Vector, "
          "Matrix, Texture, Trace, Sequence, If, Drain, Match, Scale, Argsifter, Bundlesieve, Dotdabber, Harkport, Packetsmith, Portcatch, "
          "Portfling"}},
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
          "last read: '\x89'"}},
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
    ProcessResult missing = Channelhost({"run", folder_ + "/nothing.json"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.ErrLines(),
              std::vector<std::string>{"channelhost: " + folder_ + "/nothing.json: cannot read: No such file or directory"});
    ProcessResult isFolder = Channelhost({"check", folder_});
    EXPECT_EQ(isFolder.exitCode, 2);
    EXPECT_EQ(isFolder.ErrLines(),
              std::vector<std::string>{"channelhost: " + folder_ + ": cannot read: it is a folder, not a graph file"});
}

// A plug-in folder holding the real plug-ins, a file that is no library and a library without
// the entry points.
TEST_F(ChannelhostTest, APlugInThatDoesNotLoadIsNamedAndIsBadInput) {
    std::string plugins = folder_ + "/plugins";
    fs::create_directory(plugins);
    for (const auto& entry : fs::directory_iterator(TOOLKIT_PLUGIN_DIR))
        fs::create_symlink(entry.path(), plugins + "/" + entry.path().filename().string());
    std::ofstream(plugins + "/Broken.so") << "not a library";
    fs::copy_file(NOT_A_PLUGIN_PATH, plugins + "/NoEntry.so");
    std::string graph = Write("g.json", R"({"channels": [{"name": "b", "type": "Broken"}], "run": []})");

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check", graph, "--plugins", plugins}, {"run", graph, "--plugins", plugins}}) {
        ProcessResult r = Channelhost(args);
        EXPECT_EQ(r.exitCode, 2);
        std::vector<std::string> lines = r.ErrLines();
        ASSERT_EQ(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[0].rfind("channelhost: plug-in " + plugins + "/Broken.so: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "channelhost: plug-in " + plugins + "/NoEntry.so: lacks the entry point GetType");
        EXPECT_EQ(lines[2].rfind("channelhost: " + graph + ": channel \"b\", field \"type\": unknown type \"Broken\"; "
                                 "its plug-in did not load: ", 0),
                  0u)
            << lines[2];
    }
    ProcessResult types = Channelhost({"types", "--plugins", plugins});
    EXPECT_EQ(types.exitCode, 2);

    ProcessResult none = Channelhost({"check", graph, "--plugins", folder_ + "/absent"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(Has(none.ErrLines(), "channelhost: plug-in folder " + folder_ + "/absent does not exist")) << none.err;
}

TEST_F(ChannelhostTest, ThePlugInFolderComesFromTheEnvironmentWhenNotGiven) {
    std::string graph = Write("g.json", R"({"channels": [{"name": "s", "type": "Packetsmith"}], "run": []})");
    channelhost_test::StartOptions elsewhere;
    elsewhere.environment = {"CHANNELHOST_PLUGINS=" + folder_};
    ProcessResult empty = Channelhost({"check", graph}, elsewhere);
    EXPECT_EQ(empty.exitCode, 2) << "no plug-ins in that folder";
    elsewhere.environment = {std::string("CHANNELHOST_PLUGINS=") + TOOLKIT_PLUGIN_DIR};
    EXPECT_EQ(Channelhost({"check", graph}, elsewhere).exitCode, 0);
    EXPECT_EQ(Channelhost({"check", graph}).exitCode, 0) << "beside the program, without the variable";
}

TEST_F(ChannelhostTest, LoopbackSendsTheMessageThroughFivePlugInsEveryFrame) {
    std::string graph = Example("loopback", testing_support::FreeUdpPort());
    ProcessResult r = Channelhost({"run", graph, "--rate", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = r.OutLines();
    std::vector<std::string> expected;
    for (int count = 1; count <= 4; ++count)
        expected.push_back("trace received: pattern=\"/demo/hello\" count=" + std::to_string(count) +
                           " x=1 y=2 z=0.5 text=\"hi\"");
    EXPECT_EQ(Starting(lines, "trace "), expected) << r.out;
    for (const char* plugin : {"Packetsmith", "Portfling", "Portcatch", "Argsifter", "Bundlesieve"})
        EXPECT_TRUE(Has(lines, std::string("info: Plug-in ") + plugin)) << plugin;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"debug: Portcatch: destructor call ...", "debug: Portfling: destructor call ..."}))
        << "every instance is destroyed at the end, the last made first";
}

TEST_F(ChannelhostTest, FramesQuietAndStatusShapeTheOutput) {
    std::string graph = Example("loopback", testing_support::FreeUdpPort());
    ProcessResult r = Channelhost({"run", graph, "--frames", "2", "--rate", "0", "--quiet", "--status"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = r.OutLines();
    EXPECT_TRUE(Starting(lines, "debug: ").empty()) << r.out;
    EXPECT_FALSE(Starting(lines, "info: ").empty());
    ASSERT_GE(lines.size(), 8u) << r.out;
    std::vector<std::string> frames(lines.end() - 8, lines.end());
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
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Portcatch: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    ASSERT_TRUE(peer.SendTo(port, Message("/test", {I(1), F(2.5f), S("hello")})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("trace osc:", 0) == 0; }, 10s));
    ASSERT_TRUE(peer.SendTo(port, Bundle({Message("/a", {F(1.5f)}), Message("/b", {S("x"), S("y")})})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("address=\"/b\"") != std::string::npos; }, 10s));
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = r.OutLines();
    EXPECT_EQ(Starting(lines, "trace "),
              (std::vector<std::string>{
                  "trace osc: from=\"127.0.0.1\" address=\"/test\" tags=\",ifs\" v1=1 v2=2.5 v3=0 v4=0 s1=\"hello\" s2=null",
                  "trace osc: from=\"127.0.0.1\" address=\"/a\" tags=\",f\" v1=1.5 v2=2.5 v3=0 v4=0 s1=\"hello\" s2=null",
                  "trace osc: from=\"127.0.0.1\" address=\"/b\" tags=\",ss\" v1=1.5 v2=2.5 v3=0 v4=0 s1=\"x\" s2=\"y\"",
              }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "debug: Portcatch: destructor call ...") << "Ctrl-C destroys every instance";
}

TEST_F(ChannelhostTest, HarkportPrintsItsOutputsWhenTheyChangeUntilSigterm) {
    std::uint16_t port = testing_support::FreeUdpPort();
    ChildProcess host({program, "run", Example("harkport", port)});
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Harkport: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(port, Message("/fader", {F(0.25f)})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("/fader") != std::string::npos; }, 10s));
    ASSERT_TRUE(peer.SendTo(port, Message("/fader", {F(0.25f)})));  // the same again: no new line
    ASSERT_TRUE(peer.SendTo(port, Message("/pos", {F(1), F(2), F(0.5f)})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.find("/pos") != std::string::npos; }, 10s));
    host.Signal(SIGTERM);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = r.OutLines();
    EXPECT_EQ(Starting(lines, "trace "),
              (std::vector<std::string>{
                  "trace heard: address=null value=0 vector=(0, 0, 0) string=null",
                  "trace heard: address=\"/fader\" value=0.25 vector=(0, 0, 0) string=null",
                  "trace heard: address=\"/pos\" value=0.25 vector=(1, 2, 0.5) string=null",
              }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "debug: Harkport: destructor call ...") << "SIGTERM destroys every instance";
}

TEST_F(ChannelhostTest, SendSendsAChangingValueEveryFrame) {
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    ProcessResult r = Channelhost({"run", Example("send", peer.Port()), "--frames", "3", "--rate", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> datagram;
        ASSERT_TRUE(peer.Receive(datagram, 2000)) << "datagram " << k;
        EXPECT_EQ(datagram, Message("/channelhost/saw", {I(k), F(0.125f * static_cast<float>(k))})) << k;
    }
}

TEST_F(ChannelhostTest, PixelsDrawsItsPatternAndWritesThePicture) {
    std::string graph = Example("pixels", testing_support::FreeUdpPort());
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
        EXPECT_EQ(pixel[0], static_cast<std::uint8_t>(static_cast<int>(255.0 * col / 128))) << "red of frame " << k;
        EXPECT_EQ(pixel[1], static_cast<std::uint8_t>(static_cast<int>(255.0 * k / 16384))) << "green of frame " << k;
        EXPECT_EQ(pixel[3], 255) << "alpha of frame " << k;
    }
    EXPECT_EQ(picture.At(0, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST_F(ChannelhostTest, PixelsDrawsPixelsFromOutsideAndWritesThemOnSigterm) {
    std::uint16_t port = testing_support::FreeUdpPort();
    std::string graph = Example("pixels", port, [](nlohmann::json& g) {
        for (auto& c : g["channels"])
            if (c["name"] == "left") c["value"] = 0;  // no pattern
    });
    ChildProcess host({program, "run", graph, "--frames", "0", "--rate", "200"});
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Portcatch: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(port, Message("/pixel", {F(3), F(4), F(1), F(0), F(0.5f)})));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: initial passed...."; }, 10s));
    host.Signal(SIGTERM);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    texture_tests::RgbaImage picture = texture_tests::ReadPng(folder_ + "/pixels.png");
    ASSERT_TRUE(picture.ok) << picture.error;
    EXPECT_EQ(picture.At(4, 3), (std::vector<std::uint8_t>{255, 0, 127, 255})) << "row 3, column 4";
    EXPECT_EQ(picture.At(0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "untouched";
}

TEST_F(ChannelhostTest, APictureThatCannotBeWrittenFailsTheRun) {
    std::string graph = Write("g.json", R"({"channels": [
        {"name": "canvas", "type": "Texture", "width": 2, "height": 2, "png": "/nonexistent/folder/x.png"}],
      "run": [], "frames": 1})");
    ProcessResult r = Channelhost({"run", graph});
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("channelhost: channel \"canvas\", field \"png\": cannot write /nonexistent/folder/x.png: ", 0),
              0u)
        << lines[0];
}

TEST_F(ChannelhostTest, AClosedOutputEndsAnEndlessRunCleanly) {
    ChildProcess host({program, "run", Example("loopback", testing_support::FreeUdpPort()), "--frames", "0", "--rate",
                       "0"});
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l.rfind("trace ", 0) == 0; }, 10s));
    host.CloseOut();
    ProcessResult r = host.Finish(10s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0) << "not killed by SIGPIPE";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("channelhost: cannot write the output: Broken pipe"), std::string::npos) << r.err;
}

}  // namespace
