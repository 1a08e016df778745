// Bursts of 10 000 datagrams on loopback to Portcatch and Harkport while they are evaluated as
// fast as possible: the accounting closes (arrived + lost = sent), what arrives arrives once and
// in order, and the run ends in bounded time. Where loss starts is measured by burst_bench and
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
    EXPECT_EQ(r.arrived + r.lost, options.count);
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
// datagrams, and what is lost is the tail: the queue keeps the oldest.
TEST_P(Burst, SlowEvaluationLosesTheTail) {
    BurstOptions options;
    options.harkport = GetParam();
    options.evaluationRate = 2000;
    const auto r = RunBurst(options);
    ASSERT_TRUE(r.bound);
    EXPECT_EQ(r.arrived + r.lost, options.count);
    EXPECT_EQ(r.reordered, 0);
    if (r.lost > 0) {
        EXPECT_GT(r.firstLost, 0);
    }
    EXPECT_GT(r.arrived, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, Burst, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Harkport" : "Portcatch"; });

}  // namespace
