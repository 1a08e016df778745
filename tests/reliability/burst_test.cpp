// Bursts of 10 000 datagrams on loopback to Portcatch and Harkport while they are evaluated as
// fast as possible: nothing arrives that was not sent, what arrives arrives once and in order,
// and the run ends in bounded time. Where loss starts is measured by burst_bench and
// written down in docs/reliability.md; here only what must hold on any machine is checked.
#include <gtest/gtest.h>

#include "tests/reliability/burst.h"

using reliability::BurstOptions;
using reliability::RunBurst;

namespace {

class Burst : public ::testing::TestWithParam<bool> {};

TEST_P(Burst, ArrivesOnceAndInOrder) {
    BurstOptions options;
    options.harkport = GetParam();
    const auto r = RunBurst(options);
    ASSERT_TRUE(r.bound);
    EXPECT_EQ(r.sent, options.count);
    EXPECT_LE(r.arrived, r.sent);
    EXPECT_EQ(r.duplicates, 0);
    EXPECT_EQ(r.reordered, 0) << "loopback keeps the order of one sender's datagrams";
    EXPECT_EQ(r.inOrder, r.arrived);
    // The receive queue alone holds more than a few datagrams, so a burst never vanishes whole.
    EXPECT_GT(r.arrived, 100);
    EXPECT_LT(r.totalSeconds, 30.0);
    RecordProperty("arrived", r.arrived);
    RecordProperty("lost", r.lost);
}

// With evaluation slower than the sender, a burst longer than the receive queue holds loses
// datagrams, and what is lost is the tail: the queue keeps the oldest. (A small queue, 128 KiB
// granted, some 160 datagrams: far below the burst.)
TEST_P(Burst, SlowEvaluationLosesTheTail) {
    BurstOptions options;
    options.harkport = GetParam();
    options.evaluationRate = 2000;
    options.receiveQueue = 64 * 1024;
    const auto r = RunBurst(options);
    ASSERT_TRUE(r.bound);
    EXPECT_LE(r.arrived, r.sent);
    EXPECT_EQ(r.reordered, 0);
    EXPECT_GT(r.lost, 0);
    EXPECT_GT(r.firstLost, 0);
    EXPECT_GT(r.arrived, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, Burst, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Harkport" : "Portcatch"; });

}  // namespace

// ---- The receive queue the endpoint asks for at set-up ----

#include <fstream>

#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"
#include "tests/support/platform.h"
#include "tests/support/sink_capture.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/portcatch.h"
#include "udp/receive_endpoint.h"

namespace {

// net.core.rmem_max of the Linux kernel underneath (under Wine through drive Z:); 0 elsewhere.
long RmemMax() {
    long rmemMax = 0;
    std::ifstream(testing_support::UnderWine() ? "Z:/proc/sys/net/core/rmem_max" : "/proc/sys/net/core/rmem_max") >>
        rmemMax;
    return rmemMax;
}

// What the platform reports as granted for a request: Linux twice the request, capped at twice
// net.core.rmem_max; Windows, and Wine as it, the request itself.
int PlatformGrant(int asked) {
#if defined(_WIN32)
    return asked;
#else
    return static_cast<int>(2 * std::min<long>(asked, RmemMax()));
#endif
}

// Whether the queue really holds what was asked for: Linux (under Wine too) caps it at
// net.core.rmem_max.
bool WholeQueueGranted(int asked) {
#if defined(_WIN32)
    if (!testing_support::UnderWine()) return true;
#endif
    return RmemMax() >= asked;
}

struct QueueGraph {
    std::unique_ptr<Portcatch> catcher = testing_support::MakeChannel<Portcatch>();
    host::TextChannel ip{"127.0.0.1"};
    host::ValueChannel port{static_cast<float>(testing_support::FreeUdpPort())};
    QueueGraph() {
        host::LinkChild(*catcher, udp::localIpSlot, &ip);
        host::LinkChild(*catcher, udp::localPortSlot, &port);
    }
};

TEST(ReceiveQueue, AskedForOnceAtSetUp) {
    QueueGraph g;
    ASSERT_EQ(g.catcher->GetFloat(), 0.0f);
    const int granted = reliability::ReceiveQueueOf(udp::seam::NewestSocket());
    EXPECT_EQ(granted, PlatformGrant(udp::receiveQueueBytes));
}

// A refused option is no failure: the set-up succeeds and datagrams arrive.
TEST(ReceiveQueue, RefusedOptionIsNoFailure) {
    testing_support::SinkCapture sink;
    QueueGraph g;
    udp::seam::FailNext(udp::seam::Call::SetOption, 10042);
    ASSERT_EQ(g.catcher->GetFloat(), 0.0f);
    udp::seam::ClearFailures();
    EXPECT_TRUE(sink.Contains("Portcatch: socketsetup OK."));
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(static_cast<std::uint16_t>(g.port.GetFloat()), reliability::Bytes{'h', 'i'}));
    ASSERT_TRUE(udp::seam::WaitReadable(udp::seam::NewestSocket(), 2000));
    EXPECT_EQ(g.catcher->GetFloat(), 2.0f);
}

// Where the platform grants the whole queue, an unpaced burst of 10 000 waits there for an
// evaluation ten times slower than the sender, and nothing is lost.
TEST(ReceiveQueue, HoldsABurstTheEvaluationDrainsLater) {
    if (!WholeQueueGranted(udp::receiveQueueBytes))
        GTEST_SKIP() << "net.core.rmem_max caps the receive queue below what the endpoint asks for";
    BurstOptions options;
    options.evaluationRate = 10000;
    const auto r = RunBurst(options);
    ASSERT_TRUE(r.bound);
    EXPECT_EQ(r.lost, 0);
    EXPECT_EQ(r.inOrder, options.count);
}

}  // namespace
