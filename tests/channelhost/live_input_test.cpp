// channelhost's host types over the real readers on loopback: what a frame takes from a
// Portcatch or a Harkport under a Drain, and what it acts on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/if.h"
#include "channelhost/host_types/route.h"
#include "decoders/argsifter.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channels.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/sink_capture.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using channelhost::Drain;
using channelhost::If;
using channelhost::Route;
using testing_support::OscBytes;
using testing_support::MakeChannel;

constexpr int waitMilliseconds = 2000;

// /a ,f 1.0
const Bytes oneFloat = {0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0};

// A reader listening on a free loopback port, its sender port and a counter of what reached the
// channel its If runs when the reader answered more than 0; a Drain over the If, `arrived` by the
// sender port, as the examples wire it.
template <typename Reader>
struct DrainedReader {
    std::unique_ptr<Reader> reader = MakeChannel<Reader>();
    host::TextChannel ip{"127.0.0.1"};
    host::ValueChannel port{static_cast<float>(testing_support::FreeUdpPort())};
    host::ValueChannel senderPort;
    struct Handled : A3d_Channel {
        void CallChannel() noexcept override { ++count; }
        int count = 0;
    } handled;
    // What the If runs when the reader took a datagram.
    A3d_Channel* body = &handled;
    If take{channelhost::Condition{channelhost::Condition::Op::Above, 0.0f}};
    Drain drain;
    testing_support::UdpPeer peer;
    SOCKET socket = INVALID_SOCKET;

    bool Listen() {
        host::LinkChild(*reader, udp::localIpSlot, &ip);
        host::LinkChild(*reader, udp::localPortSlot, &port);
        host::LinkChild(*reader, udp::senderPortSlot, &senderPort);
        host::LinkChild(take, If::conditionSlot, reader.get());
        host::LinkChild(take, If::thenSlot, body);
        host::LinkChild(drain, Drain::bodySlot, &take);
        host::LinkChild(drain, Drain::arrivalSlot, &senderPort);
        host::AdvanceRenderCount();
        if (drain.GetFloat() != 0.0f) return false;
        socket = udp::seam::NewestSocket();
        return peer.Ok();
    }
    // Sends every datagram, waits until the first is there, and runs one frame: the Drain's answer.
    float Frame(const std::vector<Bytes>& datagrams) {
        for (const Bytes& d : datagrams) peer.SendTo(static_cast<std::uint16_t>(port.GetFloat()), d);
        if (!datagrams.empty()) udp::seam::WaitReadable(socket, waitMilliseconds);
        host::AdvanceRenderCount();
        return drain.GetFloat();
    }
};

template <typename Reader>
class LiveDrain : public ::testing::Test {
protected:
    testing_support::SinkCapture sinks;
};
using Readers = ::testing::Types<Portcatch, Harkport>;
TYPED_TEST_SUITE(LiveDrain, Readers);

// A datagram over 1518 bytes arrived too: the drain counts it and goes on to the ones behind it
// in the same frame; the reader hands nothing of it on.
TYPED_TEST(LiveDrain, AnOversizedDatagramDoesNotEndTheFramesDrain) {
    DrainedReader<TypeParam> g;
    ASSERT_TRUE(g.Listen());
    const Bytes oversized(1519, '/');
    EXPECT_EQ(g.Frame({oneFloat, oversized, oversized, oneFloat}), 4.0f);
    EXPECT_EQ(g.handled.count, 2) << "only the datagrams that arrived whole are handled";
    EXPECT_EQ(g.senderPort.GetFloat(), g.peer.Port());
    EXPECT_EQ(this->sinks.Count(std::string(TypeParam::definition.typeName) + ": recvfrom failed: -10040"), 2);
    EXPECT_EQ(g.Frame({}), 0.0f) << "nothing left for the next frame";
}

// What a live graph is sent that is no fader's level: each made the examples act on the value an
// earlier message left, before they routed by what the decoder wrote now.
std::vector<Bytes> Junk() {
    return {
        {'h', 'e', 'l', 'l', 'o'},
        OscBytes().String("/1/fader1").String(",s").String("x"),
        OscBytes().String("/1/fader1").String(",i"),               // its number cut off
        OscBytes().String("/1/fader1").String(",f").Raw("\x3f"),   // cut short
        OscBytes().String("/1/fader2").String(",f").Float(0.9f),   // another control
        OscBytes().String("/1/fader1").String(","),
        OscBytes().String("/1/fader1").String(",ff").Float(0.1f).Float(0.2f),  // one the fader takes: its first number
        Bytes(1600, '/'),
        {},
    };
}

// The fader of the examples on a real reader under a Drain, with a counter for what is sent on.
struct Sent : A3d_Channel {
    explicit Sent(host::ValueChannel& fader) : fader_(fader) {}
    void CallChannel() noexcept override { levels.push_back(fader_.GetFloat()); }
    std::vector<float> levels;

private:
    host::ValueChannel& fader_;
};

// Harkport as the Route's decoder, as fader.json wires it: only /1/fader1 with one number moves
// the fader, whatever Harkport answers for the rest.
TEST(LiveRoute, HarkportsFaderActsOnlyOnAFaderMessageReadNow) {
    testing_support::SinkCapture quiet;
    auto hark = MakeChannel<Harkport>();
    host::TextChannel ip{"127.0.0.1"};
    host::ValueChannel port{static_cast<float>(testing_support::FreeUdpPort())};
    host::TextChannel address;
    host::ValueChannel number;
    host::TextChannel text;
    host::ValueChannel senderPort;
    host::LinkChild(*hark, udp::localIpSlot, &ip);
    host::LinkChild(*hark, udp::localPortSlot, &port);
    host::LinkChild(*hark, Harkport::addressSlot, &address);
    host::LinkChild(*hark, udp::valueSlot, &number);
    host::LinkChild(*hark, udp::textSlot, &text);
    host::LinkChild(*hark, udp::senderPortSlot, &senderPort);
    host::ValueChannel fader{-1};
    Sent sent{fader};
    Route route{{"/1/fader1"}};
    host::LinkChild(route, Route::decoderSlot, hark.get());
    host::LinkChild(route, Route::addressSlot, &address);
    host::LinkChild(route, Route::numbersSlot, &number);
    host::LinkChild(route, Route::TargetSlot(0), &fader);
    host::LinkChild(route, Route::ThenSlot(0), &sent);
    Drain drain;
    host::LinkChild(drain, Drain::bodySlot, &route);
    host::LinkChild(drain, Drain::arrivalSlot, &senderPort);
    host::AdvanceRenderCount();
    ASSERT_EQ(drain.GetFloat(), 0.0f);
    const SOCKET socket = udp::seam::NewestSocket();
    testing_support::UdpPeer peer;

    auto frame = [&](const std::vector<Bytes>& datagrams) {
        for (const Bytes& d : datagrams) peer.SendTo(static_cast<std::uint16_t>(port.GetFloat()), d);
        udp::seam::WaitReadable(socket, waitMilliseconds);
        host::AdvanceRenderCount();
        return drain.GetFloat();
    };
    const Bytes good = OscBytes().String("/1/fader1").String(",f").Float(0.25f);
    std::vector<Bytes> datagrams = {good};
    for (const Bytes& j : Junk()) datagrams.push_back(j);
    EXPECT_EQ(frame(datagrams), static_cast<float>(datagrams.size())) << "every datagram taken in the frame";
    // Harkport reads a message of two numbers into its vector, not as one number.
    EXPECT_EQ(sent.levels, std::vector<float>{0.25f}) << "sent once, for the fader's one message";
    EXPECT_EQ(frame({OscBytes().String("/1/fader1").String(",i").Int32(1)}), 1.0f);
    EXPECT_EQ(sent.levels, (std::vector<float>{0.25f, 1.0f}));
}

// Portcatch, Argsifter and Route, as remap.json wires them: the Buffer shows a message cut short,
// which the Argsifter would read as zeros.
TEST(LiveRoute, ArgsiftersFaderActsOnlyOnAWholeFaderMessage) {
    testing_support::SinkCapture quiet;
    DrainedReader<Portcatch> g;
    host::ValueChannel mode{6};
    host::BufferChannel packet;
    host::LinkChild(*g.reader, udp::decodeModeSlot, &mode);
    host::LinkChild(*g.reader, Portcatch::bufferSlot, &packet);
    auto sifter = MakeChannel<Argsifter>();
    host::TextChannel address;
    host::ValueChannel number;
    host::LinkChild(*sifter, Argsifter::bufferSlot, &packet);
    host::LinkChild(*sifter, Argsifter::addressSlot, &address);
    host::LinkChild(*sifter, Argsifter::valueSlot, &number);
    host::ValueChannel fader{-1};
    Sent sent{fader};
    Route route{{"/1/fader1"}};
    host::LinkChild(route, Route::decoderSlot, sifter.get());
    host::LinkChild(route, Route::addressSlot, &address);
    host::LinkChild(route, Route::messageSlot, &packet);
    host::LinkChild(route, Route::numbersSlot, &number);
    host::LinkChild(route, Route::TargetSlot(0), &fader);
    host::LinkChild(route, Route::ThenSlot(0), &sent);
    g.body = &route;
    ASSERT_TRUE(g.Listen());

    std::vector<Bytes> datagrams = {OscBytes().String("/1/fader1").String(",f").Float(0.25f)};
    for (const Bytes& j : Junk()) datagrams.push_back(j);
    EXPECT_EQ(g.Frame(datagrams), static_cast<float>(datagrams.size()));
    EXPECT_EQ(sent.levels, (std::vector<float>{0.25f, 0.1f}));
}

}  // namespace
