// The live examples, run by the built channelhost as a user runs them, flooded with what a
// network brings besides the messages they handle: datagrams that are not OSC, messages without
// the number they act on or cut short, other addresses, bundles of such, oversized datagrams.
// Nothing may be sent or drawn for any of it; the good message after the flood still is.
// Everything goes to 127.0.0.1; the flood is a few thousand datagrams, every wait bounded.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/channelhost/child_process.h"
#include "tests/channelhost/temp_folder_test.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/udp_peer.h"
#include "tests/texture/png_reader.h"

namespace {

using channelhost_test::ChildProcess;
using channelhost_test::ProcessResult;
using testing_support::Bytes;
using testing_support::OscBytes;
using namespace std::chrono_literals;

const std::string program = CHANNELHOST_PATH;
const std::string examples = std::string(TOOLKIT_SOURCE_DIR) + "/examples/";

// Rounds of the junk below: each round is a few dozen datagrams.
constexpr int floodRounds = 100;

Bytes Float(const std::string& address, float value) { return OscBytes().String(address).String(",f").Float(value); }

Bytes Bundle(const std::vector<Bytes>& elements) {
    OscBytes out;
    out.BundleHeader();
    for (const Bytes& e : elements) out.Element(e);
    return out;
}

// Junk around messages to `address`, whose one number a graph acts on: never a whole message to
// that address whose first argument is a number.
std::vector<Bytes> Junk(const std::string& address) {
    const Bytes whole = Float(address, 0.125f);
    const Bytes cut(whole.begin(), whole.end() - 4);
    const Bytes halfCut(whole.begin(), whole.end() - 2);
    std::vector<Bytes> junk = {
        {'h', 'e', 'l', 'l', 'o'},
        {},
        OscBytes().String(address).String(",s").String("x"),
        OscBytes().String(address).String(","),
        OscBytes().String(address).String(",d").Fill(8, 0x3F),
        OscBytes().String(address).String(",i"),  // its number cut off
        cut,
        halfCut,
        OscBytes().String(address).Raw("\x00\x00\x00\x00"),
        OscBytes().String("/other").String(",f").Float(0.9f),
        OscBytes().String("NOT UNDERSTOOD").String(",f").Float(0.9f),
        Bundle({cut, OscBytes().String(address).String(",s").String("y")}),
        Bundle({Bundle({cut})}),
        Bytes(1519, '/'),
        Bytes(4000, '#'),
        Bytes(8, '#'),
    };
    return junk;
}

class LiveExamples : public channelhost_test::TempFolderTest {
protected:
    // The example with its ports and picture moved here.
    std::string Example(const std::string& name, const std::function<void(nlohmann::json&)>& edit) {
        std::ifstream in(examples + name + ".json");
        nlohmann::json graph = nlohmann::json::parse(in);
        for (auto& c : graph["channels"])
            if (c["type"] == "Texture" && c.contains("png")) c["png"] = folder_ + "/" + c["png"].get<std::string>();
        edit(graph);
        std::string path = folder_ + "/" + name + ".json";
        std::ofstream(path) << graph.dump(2);
        return path;
    }

    // "catch.1": the value the channel "catch" is given at its slot 1.
    static void SetLiteral(nlohmann::json& graph, const std::string& literal, double value) {
        const std::size_t dot = literal.find('.');
        for (auto& c : graph["channels"])
            if (c["name"] == literal.substr(0, dot)) c["children"][literal.substr(dot + 1)] = value;
    }

    // Floods `port` with `junk`, round after round.
    static void Flood(std::uint16_t port, const std::vector<Bytes>& junk) {
        testing_support::UdpPeer peer;
        ASSERT_TRUE(peer.Ok());
        for (int round = 0; round < floodRounds; ++round)
            for (const Bytes& j : junk) peer.SendTo(port, j);
    }
};

struct SendingCase {
    const char* example;
    const char* inPort;    // the port it listens on, a value of its reader's
    const char* outPort;   // and the port it sends to
    const char* address;   // what it acts on
    float level;           // a level sent
    Bytes expected;        // what it sends for that level
};

// The examples that send: the good message reaches the other end once, each time; the flood in
// between sends nothing.
TEST_F(LiveExamples, NothingIsSentForJunk) {
    const SendingCase cases[] = {
        {"remap", "catch.1", "fling.1", "/1/fader1", 0.75f, Float("/volume", 75.0f)},
        {"fader", "hark.1", "send.1", "/1/fader1", 0.75f, Float("/volume", 75.0f)},
        {"faders", "catch.1", "fling.1", "/1/fader3", 0.75f,
         OscBytes().String("/mixer").String(",ffff").Float(0).Float(0).Float(0.75f).Float(0)},
    };
    for (const SendingCase& c : cases) {
        SCOPED_TRACE(c.example);
        testing_support::UdpPeer receiver;
        ASSERT_TRUE(receiver.Ok());
        const std::uint16_t inPort = testing_support::FreeUdpPort();
        const std::string graph = Example(c.example, [&](nlohmann::json& g) {
            SetLiteral(g, c.inPort, inPort);
            SetLiteral(g, c.outPort, receiver.Port());
        });
        ChildProcess host({program, "run", graph, "--quiet"});
        testing_support::UdpPeer controller;
        // The socket is there after the first frame: send until the first level comes out.
        Bytes out;
        bool first = false;
        for (int attempt = 0; attempt < 50 && !first; ++attempt) {
            ASSERT_TRUE(controller.SendTo(inPort, Float(c.address, c.level)));
            first = receiver.Receive(out, 200);
        }
        ASSERT_TRUE(first) << host.OutSoFar();
        EXPECT_EQ(out, c.expected);
        receiver.Drain();

        Flood(inPort, Junk(c.address));
        EXPECT_FALSE(receiver.Receive(out, 500)) << "sent for junk: " << ::testing::PrintToString(out);
        ASSERT_TRUE(controller.SendTo(inPort, Float(c.address, c.level)));
        ASSERT_TRUE(receiver.Receive(out, 5000)) << "the flood ended the example";
        EXPECT_EQ(out, c.expected);
        EXPECT_FALSE(receiver.Receive(out, 200)) << "one message in, one message out";
        host.Signal(SIGINT);
        ProcessResult r = host.Finish(10s);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// faders.json takes its four faders one message at a time or all in one bundle, with the junk
// of a controller among them: a bundle is one change, so it sends the four levels on once, with
// all of its faders' values; NaN and the infinities are numbers like any other.
TEST_F(LiveExamples, ABundleOfFourFadersSendsTheFourLevelsOnce) {
    testing_support::UdpPeer receiver;
    ASSERT_TRUE(receiver.Ok());
    const std::uint16_t inPort = testing_support::FreeUdpPort();
    const std::string graph = Example("faders", [&](nlohmann::json& g) {
        SetLiteral(g, "catch.1", inPort);
        SetLiteral(g, "fling.1", receiver.Port());
    });
    ChildProcess host({program, "run", graph, "--quiet"});
    testing_support::UdpPeer controller;
    Bytes out;
    bool first = false;
    for (int attempt = 0; attempt < 50 && !first; ++attempt) {
        ASSERT_TRUE(controller.SendTo(inPort, Float("/1/fader2", 0.5f)));
        first = receiver.Receive(out, 200);
    }
    ASSERT_TRUE(first) << host.OutSoFar();
    receiver.Drain();
    auto mixer = [](float a, float b, float c, float d) {
        return Bytes(OscBytes().String("/mixer").String(",ffff").Float(a).Float(b).Float(c).Float(d));
    };
    auto sent = [&]() {
        std::vector<Bytes> all;
        while (receiver.Receive(out, 300)) all.push_back(out);
        return all;
    };
    ASSERT_TRUE(controller.SendTo(inPort, Bundle({Float("/1/fader1", 0.25f), Float("/1/toggle1", 1),
                                                  OscBytes().String("/1/fader3").String(",s").String("x"),
                                                  Float("/1/fader3", 0.75f), OscBytes().String("/ping").String(","),
                                                  Float("/1/fader4", 1)})));
    EXPECT_EQ(sent(), (std::vector<Bytes>{mixer(0.25f, 0.5f, 0.75f, 1)}));
    ASSERT_TRUE(controller.SendTo(inPort, Bundle({Float("/1/fader1", 0.1f), Float("/1/fader2", 0.2f), Float("/1/fader3", 0.3f),
                                                  Float("/1/fader4", 0.4f)})));
    EXPECT_EQ(sent(), (std::vector<Bytes>{mixer(0.1f, 0.2f, 0.3f, 0.4f)})) << "one /mixer, never a half-updated one";
    ASSERT_TRUE(controller.SendTo(inPort, Bundle({Float("/other", 1), OscBytes().String("/1/fader1").String(",s").String("x")})));
    EXPECT_EQ(sent(), std::vector<Bytes>{}) << "a datagram that moved no fader sends nothing";
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(controller.SendTo(inPort, Bundle({Float("/1/fader1", 2), Float("/1/fader2", 0.25f), Float("/1/fader3", inf),
                                                  Float("/1/fader4", -3)})));
    EXPECT_EQ(sent(), (std::vector<Bytes>{mixer(2, 0.25f, inf, -3)}));
    ASSERT_TRUE(controller.SendTo(inPort, Float("/1/fader3", std::numeric_limits<float>::quiet_NaN())));
    const std::vector<Bytes> nan = sent();
    ASSERT_EQ(nan.size(), 1u) << "a NaN is a number like any other";
    const Bytes nanBits = Float("/1/fader3", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Bytes(nan[0].end() - 8, nan[0].end() - 4), Bytes(nanBits.end() - 4, nanBits.end())) << "fader 3 holds the NaN";
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// draw.json: one pixel drawn; then a flood of what is no whole /pixel message with five numbers,
// which would draw with what the last pixel left (a message of two numbers, one cut short) or
// with zeros (cut off). The picture holds the one pixel on the opaque black canvas, nothing else.
TEST_F(LiveExamples, NothingIsDrawnForJunk) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    const std::string graph = Example("draw", [&](nlohmann::json& g) { SetLiteral(g, "catch.1", port); });
    ChildProcess host({program, "run", graph});
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: Portcatch: socketsetup OK."; }, 10s))
        << host.OutSoFar();
    const Bytes pixel = OscBytes().String("/pixel").String(",fffff").Float(3).Float(4).Float(1).Float(0).Float(0.5f);
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(port, pixel));
    ASSERT_TRUE(host.WaitForLine([](const std::string& l) { return l == "debug: initial passed...."; }, 10s));

    std::vector<Bytes> junk = Junk("/pixel");
    const Bytes cut(pixel.begin(), pixel.end() - 4);
    junk.push_back(OscBytes().String("/pixel").String(",ff").Float(10).Float(11));
    junk.push_back(OscBytes().String("/pixel").String(",fffffs").Float(12).Float(13).Float(1).Float(1).Raw("\x3f\x80"));
    junk.push_back(cut);
    junk.push_back(Bundle({cut, OscBytes().String("/pixel").String(",fff").Float(20).Float(21).Float(1)}));
    Flood(port, junk);
    // The good pixel after the flood, in the picture, shows the flood was taken in the frames
    // before the stop (a hundred a second, each taking up to 1000 datagrams).
    ASSERT_TRUE(peer.SendTo(port, OscBytes().String("/pixel").String(",fffff").Float(100).Float(101).Float(0).Float(1).Float(0)));
    host.WaitForLine([](const std::string&) { return false; }, 500ms);  // reading its lines meanwhile
    host.Signal(SIGINT);
    ProcessResult r = host.Finish(10s);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    texture_tests::RgbaImage picture = texture_tests::ReadPng(folder_ + "/drawing.png");
    ASSERT_TRUE(picture.ok) << picture.error;
    int drawn = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::vector<std::uint8_t> p = picture.At(x, y);
            if (x == 4 && y == 3) {
                EXPECT_EQ(p, (std::vector<std::uint8_t>{255, 0, 127, 255}));
            } else if (x == 101 && y == 100) {
                EXPECT_EQ(p, (std::vector<std::uint8_t>{0, 255, 0, 255}));
            } else if (p != std::vector<std::uint8_t>{0, 0, 0, 255}) {
                ADD_FAILURE() << "drawn for junk: row " << y << ", column " << x;
            } else {
                continue;
            }
            ++drawn;
        }
    EXPECT_EQ(drawn, 2);
}

}  // namespace
