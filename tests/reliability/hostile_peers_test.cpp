// Hostile peers: malformed and hostile datagrams thrown at a running Portcatch -> Bundlesieve ->
// Argsifter graph and at Harkport in both its modes, each followed by one good message that must
// still arrive decoded. Nothing may crash or hang, and the channels keep listening.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"
#include "tests/support/decoding_graph.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"

using namespace reliability;
using testing_support::MakeChannel;

namespace {

// One test case. The name becomes part of the test's name, so it must stay unique once its
// punctuation is replaced by underscores.
struct Hostile {
    std::string name;
    Bytes datagram;
};

std::vector<Hostile> HostileDatagrams() {
    // The cases without a terminating zero are filled to 1518 bytes, for example 4 for "/t" plus
    // 1514 tags, or 4 + 4 + 1510 for the string argument, so a reader has to stop at the
    // datagram's length. The bundle cases put a bad size right after the 16 bytes of "#bundle" and
    // time tag. A size of zero repeated through 400 bytes makes 100 empty elements, which a walker
    // must still step past.
    std::vector<Hostile> cases = {
        {"empty", {}},
        {"one byte", {'/'}},
        {"one hash", {'#'}},
        {"1518 bytes of slash", Bytes(1518, '/')},
        {"1518 bytes of hash", Bytes(1518, '#')},
        {"1519 bytes", Bytes(1519, '/')},
        {"64 KiB", Bytes(65000, 0x55)},
        {"all 0xFF", Bytes(200, 0xFF)},
        {"address without its zero", Bytes(1518, 'a')},
        {"type tags without their zero", Concat({OscString("/t"), Bytes(1514, 'f')})},
        {"string argument without its zero", Concat({OscString("/s"), OscString(",s"), Bytes(1510, 'z')})},
        {"element size larger than the packet", Concat({OscString("#bundle"), Bytes(8, 0), OscInt(0x7FFFFFF0), Message("/a", "")})},
        {"element size negative", Concat({OscString("#bundle"), Bytes(8, 0), OscInt(-8), Message("/a", "")})},
        {"element size zero, repeated", Concat({OscString("#bundle"), Bytes(8, 0), Bytes(400, 0)})},
        {"element size field cut short", Concat({OscString("#bundle"), Bytes(8, 0), Bytes{0, 0}})},
        {"bundle header cut short", Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 1, 2}},
        {"element of 1000 bytes", Bundle({Message("/big", "s", {OscString(std::string(990, 'b'))})})},
        {"bundle nested 70 deep", NestedBundle(70, Message("/deep", "f", {OscFloat(1)}))},
        {"bundle nested 100 deep", NestedBundle(100, Message("/deep", "f", {OscFloat(1)}))},
        {"120 tags for 4 bytes", Concat({OscString("/m"), OscString("," + std::string(120, 'i')), OscInt(1)})},
        {"tags of unknown types", Message("/u", "bhdtTFNI[]", {OscInt(1)})},
    };
    // The fixed seed gives the same noise in every run, so a failing case can be repeated by name.
    std::mt19937 random(20110605);
    // Lengths run from 0 to 1518. Cases 0 and 4 start with a slash, 2 and 6 with a hash, and the
    // odd ones keep their random first byte.
    for (int i = 0; i < 8; ++i) {
        Bytes noise(random() % 1519);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        // Half of them look like OSC at first glance.
        if (i % 2 == 0 && !noise.empty()) noise[0] = (i % 4 == 0) ? '/' : '#';
        cases.push_back({"random " + std::to_string(i), noise});
    }
    return cases;
}

class HostilePeers : public ::testing::TestWithParam<Hostile> {
protected:
    // Sends `datagram` to `port`; true once it is waiting at `socket` (a datagram the platform
    // refuses to send, 64 KiB say, is simply not there).
    bool Deliver(std::uint16_t port, SOCKET socket, const Bytes& datagram) {
        // The wait is skipped when the send fails. For a hostile datagram a false result just
        // means there is nothing to evaluate, while for the good message it fails the test.
        return peer.SendTo(port, datagram) && udp::seam::WaitReadable(socket, 2000);
    }

    testing_support::UdpPeer peer;
    // As a fixture member it outlives the channels, which are locals of the test bodies.
    CountingSink sink;
};

// Portcatch in its buffer mode feeds a Bundlesieve that walks every element through a real
// Argsifter and a processing tree.
TEST_P(HostilePeers, BundleGraphKeepsListening) {
    auto catcher = MakeChannel<Portcatch>();
    testing_support::DecodingGraph graph;
    RunCounter tree;
    graph.LinkTree(tree);
    auto& sieve = graph.sieve;
    auto& sifter = graph.sifter;
    host::TextChannel ip("127.0.0.1");
    host::ValueChannel port(testing_support::FreeUdpPort()), mode(6);
    host::LinkChild(*catcher, udp::localIpSlot, &ip);
    host::LinkChild(*catcher, udp::localPortSlot, &port);
    host::LinkChild(*catcher, udp::decodeModeSlot, &mode);
    host::LinkChild(*catcher, Portcatch::bufferSlot, &graph.packet);
    const A3d_TextChannel& address = graph.address;
    const A3d_TextChannel& text = graph.texts[0];
    host::ValueChannel& x = graph.values[0];
    // This evaluation opens the socket, so the newest socket can be asked for only after it.
    ASSERT_EQ(catcher->GetFloat(), 0.0f);
    const SOCKET socket = udp::seam::NewestSocket();
    const auto portNumber = static_cast<std::uint16_t>(port.GetFloat());

    // The results are ignored on purpose: a hostile datagram may be decoded or rejected, as long
    // as both calls return. The catcher goes first because it fills the packet buffer that the
    // sieve walks.
    if (Deliver(portNumber, socket, GetParam().datagram)) {
        catcher->GetFloat();
        sieve->GetFloat();
    }
    // Whatever came before, a good bundle arrives decoded.
    tree.runs = 0;
    ASSERT_TRUE(Deliver(portNumber, socket, Bundle({Message("/good", "fs", {OscFloat(42), OscString("ok")})})));
    // The bundle's size in bytes: 16 of header, 4 of element size, then 8 for "/good", 4 for
    // ",fs", 4 for the float and 4 for "ok".
    EXPECT_EQ(catcher->GetFloat(), 40.0f);
    EXPECT_EQ(sieve->GetFloat(), 1.0f);
    EXPECT_EQ(tree.runs, 1);
    ASSERT_NE(address.GetText(), nullptr);
    EXPECT_STREQ(address.GetText(), "/good");
    EXPECT_EQ(x.GetFloat(), 42.0f);
    ASSERT_NE(text.GetText(), nullptr);
    EXPECT_STREQ(text.GetText(), "ok");
    // The tree is declared after the graph and so is destroyed before it. Releasing the sieve and
    // then the sifter here lets both go while the channels linked to them still exist.
    sieve.reset();
    sifter.reset();
}

// Harkport reads each datagram as one simple message (mode 0) or shows it as hex (mode 1).
TEST_P(HostilePeers, HarkportKeepsListening) {
    // Each mode gets a new Harkport on a newly chosen port, so nothing carries over from the round
    // before.
    for (float decodeMode : {0.0f, 1.0f}) {
        SCOPED_TRACE(decodeMode);
        auto hark = MakeChannel<Harkport>();
        host::TextChannel ip("127.0.0.1"), text, address;
        host::ValueChannel port(testing_support::FreeUdpPort()), mode(decodeMode), value;
        host::VectorChannel vector;
        host::LinkChild(*hark, udp::localIpSlot, &ip);
        host::LinkChild(*hark, udp::localPortSlot, &port);
        host::LinkChild(*hark, udp::decodeModeSlot, &mode);
        host::LinkChild(*hark, udp::textSlot, &text);
        host::LinkChild(*hark, udp::valueSlot, &value);
        host::LinkChild(*hark, udp::vectorSlot, &vector);
        host::LinkChild(*hark, Harkport::addressSlot, &address);
        ASSERT_EQ(hark->GetFloat(), 0.0f);
        const SOCKET socket = udp::seam::NewestSocket();
        const auto portNumber = static_cast<std::uint16_t>(port.GetFloat());

        if (Deliver(portNumber, socket, GetParam().datagram)) hark->GetFloat();
        // The good message is checked as a decoded one, so the round that began in mode 1 switches
        // over here. The channel is not set up anew: Deliver still waits on the socket noted
        // before the hostile datagram.
        mode.SetFloat(0);
        ASSERT_TRUE(Deliver(portNumber, socket, Message("/good", "f", {OscFloat(42)})));
        // 2 is the status of a decoded message, the same value RunBurst counts as an arrival.
        EXPECT_EQ(hark->GetFloat(), 2.0f);
        EXPECT_EQ(value.GetFloat(), 42.0f);
        ASSERT_NE(address.GetText(), nullptr);
        EXPECT_STREQ(address.GetText(), "/good");
    }
}

// The 21 written cases and 8 random ones each run through both tests, 58 in all.
INSTANTIATE_TEST_SUITE_P(Datagrams, HostilePeers, ::testing::ValuesIn(HostileDatagrams()),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "element size zero, repeated" becomes
                             // "element_size_zero__repeated". The cast matters because isalnum is
                             // undefined for negative char values.
                             for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
