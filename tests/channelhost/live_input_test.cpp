// channelhost's host types over the real readers on loopback: what a frame takes from a
// Portcatch or a Harkport under a Drain, and what it acts on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/if.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using channelhost::Drain;
using channelhost::If;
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
    If take{channelhost::Condition{channelhost::Condition::Op::Above, 0.0f}};
    Drain drain;
    testing_support::UdpPeer peer;
    SOCKET socket = INVALID_SOCKET;

    bool Listen() {
        host::LinkChild(*reader, Reader::localIpSlot, &ip);
        host::LinkChild(*reader, Reader::localPortSlot, &port);
        host::LinkChild(*reader, Reader::senderPortSlot, &senderPort);
        host::LinkChild(take, If::conditionSlot, reader.get());
        host::LinkChild(take, If::thenSlot, &handled);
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

}  // namespace
