// The channels' default port, 5000, on a fresh channel without children. These tests share one
// fixed port, so CTest runs them one at a time; each steps aside when something else on the
// machine holds the port.
#include <gtest/gtest.h>

#include "tests/support/sink_capture.h"
#include "tests/support/socket_seam.h"
#include "tests/udp/udp_rig.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

namespace {

using testing_support::SinkCapture;
using udp_testing::Bytes;
using udp_testing::BytesOf;

constexpr std::uint16_t defaultPort = 5000;

// Nothing is linked to the channel, so its first evaluation has to set up the socket from its own
// defaults. Later evaluations must neither repeat that set-up nor write lines, and a datagram
// delivered afterwards must still give sampleStatus.
template <typename Reader>
void ExpectFreshReaderListensOnEveryInterfaceAt5000(const std::string& prefix, const std::string& portLine,
                                                    const Bytes& sample, float sampleStatus) {
    SinkCapture sinks;
    udp_testing::ReaderRig<Reader> rig;
    // Drops whatever building the rig wrote, so the lines compared below come from the first
    // evaluation alone.
    sinks.Clear();
    const float status = rig.channel->GetFloat();
    // GTEST_SKIP returns from this helper only, so a calling test must do nothing after the call.
    if (status == -10048.0f) GTEST_SKIP() << "port 5000 is in use on this machine";
    EXPECT_EQ(status, 0.0f);
    // The socket was not opened through the rig's Start, so the rig is given the port and socket
    // by hand before its own calls below.
    rig.port = defaultPort;
    rig.socket = udp::seam::NewestSocket();
    EXPECT_EQ(sinks.Texts(SinkLevel::Debug),
              (std::vector<std::string>{"IP = 0.0.0.0", portLine + "5000", prefix + "socketsetup OK."}));
    EXPECT_EQ(udp::seam::LastBind().socket, rig.socket);
    EXPECT_EQ(rig.BoundIp(), "0.0.0.0");
    EXPECT_EQ(rig.BoundPort(), defaultPort);

    sinks.Clear();
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
    EXPECT_TRUE(sinks.Lines().empty());

    EXPECT_EQ(rig.Deliver(sample), sampleStatus);
}

TEST(DefaultPort, FreshPortcatchListensOnEveryInterfaceAt5000) {
    ExpectFreshReaderListensOnEveryInterfaceAt5000<Portcatch>("Portcatch: ", "Portcatch: Port = ", BytesOf("hello"),
                                                              5.0f);
}

// The bytes are an OSC message with address /a, type tag ,f and the argument 3F 80 00 00, which is
// 1.0f; one number gives status 2.
TEST(DefaultPort, FreshHarkportListensOnEveryInterfaceAt5000) {
    ExpectFreshReaderListensOnEveryInterfaceAt5000<Harkport>(
        "Harkport: ", "Port = ", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0}, 2.0f);
}

TEST(DefaultPort, FreshPortflingSendsEmptyDatagramsTo127001At5000Silently) {
    // The listener at 5000 is a Portcatch in buffer mode: an empty datagram empties its Buffer
    // and shows its sender.
    udp_testing::ReaderRig<Portcatch> listener;
    listener.LinkOutputs();
    listener.LinkMode(6);
    if (listener.Start(defaultPort) != 0.0f) GTEST_SKIP() << "port 5000 is in use on this machine";
    SinkCapture sinks;
    auto channel = testing_support::MakeChannel<udp_testing::Exposed<Portfling>>();
    sinks.Clear();
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t marker = 0xEE;
        listener.children.buffer.SetData(&marker, 1);
        listener.children.senderIp.SetText("none");
        EXPECT_EQ(channel->GetFloat(), 0.0f);
        ASSERT_TRUE(udp::seam::WaitReadable(listener.socket, udp_testing::deliveryTimeoutMilliseconds));
        EXPECT_EQ(listener.channel->GetFloat(), 0.0f);
        EXPECT_EQ(listener.children.buffer.GetSize(), 0);
        EXPECT_STREQ(listener.children.senderIp.GetText(), "127.0.0.1");
    }
    EXPECT_TRUE(sinks.Lines().empty());
    EXPECT_EQ(udp_testing::DottedIp(udp::seam::LastSend().ip), "127.0.0.1");
    EXPECT_EQ(udp::seam::LastSend().port, defaultPort);
}

}  // namespace
