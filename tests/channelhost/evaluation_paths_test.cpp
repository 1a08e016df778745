// The evaluation-path check on graph shapes alone: loops found with their channels in order,
// a chain just past the depth bound refused once, and shapes that only look like loops passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "channelhost/evaluation_paths.h"

namespace {

using channelhost::CheckEvaluationPaths;
using channelhost::EvaluationFinding;
using Shape = std::vector<std::vector<std::size_t>>;

// A chain 0 -> 1 -> ... -> length-1: `length` channels deep.
Shape Chain(std::size_t length) {
    Shape shape(length);
    for (std::size_t i = 0; i + 1 < length; ++i) shape[i].push_back(i + 1);
    return shape;
}

TEST(EvaluationPaths, LoopsAreReportedWithTheirChannelsInOrder) {
    struct Case {
        const char* label;
        Shape shape;
        std::vector<std::vector<std::size_t>> loops;
    } cases[] = {
        {"itself", {{0}}, {{0, 0}}},
        {"two", {{1}, {0}}, {{0, 1, 0}}},
        {"entered from outside", {{1}, {2}, {3}, {1}}, {{1, 2, 3, 1}}},
        {"two separate loops", {{0}, {2}, {1}}, {{0, 0}, {1, 2, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::size_t>> found;
        for (const EvaluationFinding& f : CheckEvaluationPaths(c.shape, 100)) {
            ASSERT_EQ(f.kind, EvaluationFinding::Kind::Loop) << c.label;
            EXPECT_EQ(f.node, f.loop.front()) << c.label;
            found.push_back(f.loop);
        }
        EXPECT_EQ(found, c.loops) << c.label;
    }
}

// A chain of which every channel also evaluates the first holds as many loops as channels, each
// as long as its place in the chain: named whole they would be 450 million entries for 30,000
// channels. A loop through more than maxLoopNamed channels is named by its first ones.
TEST(EvaluationPaths, LongLoopsAreNamedByTheirFirstChannelsOnly) {
    constexpr std::size_t length = 30000;
    Shape shape = Chain(length);
    for (std::vector<std::size_t>& next : shape) next.push_back(0);
    const std::vector<EvaluationFinding> found = CheckEvaluationPaths(shape, static_cast<int>(length));
    ASSERT_EQ(found.size(), length);
    std::vector<bool> seen(length + 1, false);
    for (const EvaluationFinding& f : found) {
        ASSERT_EQ(f.kind, EvaluationFinding::Kind::Loop);
        ASSERT_GE(f.loopLength, 1u);
        ASSERT_LE(f.loopLength, length);
        seen[f.loopLength] = true;
        if (f.loopLength <= channelhost::maxLoopNamed) {
            ASSERT_EQ(f.loop.size(), f.loopLength + 1) << "named whole, the first channel again at the end";
            EXPECT_EQ(f.loop.back(), 0u);
        } else {
            ASSERT_EQ(f.loop.size(), channelhost::maxLoopNamed);
        }
        for (std::size_t i = 0; i < std::min(f.loopLength, channelhost::maxLoopNamed); ++i) ASSERT_EQ(f.loop[i], i);
    }
    for (std::size_t n = 1; n <= length; ++n) EXPECT_TRUE(seen[n]) << "the loop through " << n << " channels";
}

TEST(EvaluationPaths, SharedChildrenAndDiamondsAreNoLoop) {
    const Shape shapes[] = {
        {},
        {{}, {}},
        {{1, 2}, {3}, {3}, {}},  // a diamond: 3 is reached twice, never from itself
        {{1, 1, 1}, {}},         // one child linked three times
        {{}, {0}, {0}, {1, 2}},  // children listed before their parents
    };
    for (const Shape& shape : shapes) EXPECT_TRUE(CheckEvaluationPaths(shape, 100).empty()) << shape.size();
}

TEST(EvaluationPaths, AChainDeeperThanTheBoundIsReportedOnceAtItsHead) {
    EXPECT_TRUE(CheckEvaluationPaths(Chain(5), 5).empty()) << "exactly at the bound";
    std::vector<EvaluationFinding> found = CheckEvaluationPaths(Chain(6), 5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, EvaluationFinding::Kind::TooDeep);
    EXPECT_EQ(found[0].node, 0u) << "the head, the first channel whose chain is too deep";

    // Two deep chains into one shared tail: still one finding for the graph.
    Shape shape = Chain(8);
    shape.push_back({1});
    EXPECT_EQ(CheckEvaluationPaths(shape, 5).size(), 1u);
}

TEST(EvaluationPaths, AVeryDeepChainIsWalkedWithoutRecursion) {
    // Deep enough that a recursive walk would overflow a thread's stack.
    std::vector<EvaluationFinding> found = CheckEvaluationPaths(Chain(1'000'000), 100);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, EvaluationFinding::Kind::TooDeep);
}

// What a frame may cost: a channel counts once, plus its repeats times what each channel it
// evaluates may cost; nested repeats multiply, channels side by side add.
TEST(EvaluationPaths, WorstEvaluationsMultiplyAlongNestingAndAddAcross) {
    struct Case {
        const char* label;
        Shape shape;
        std::vector<double> repeats;
        std::vector<double> worst;
    } cases[] = {
        {"one channel", {{}}, {1}, {1}},
        {"a chain, once each", Chain(3), {1, 1, 1}, {3, 2, 1}},
        {"a drain of 1000 over one", {{1}, {}}, {1000, 1}, {1001, 1}},
        {"three nested drains of a million", Chain(4), {1e6, 1e6, 1e6, 1}, {1 + 1e6 * (1 + 1e6 * (1 + 1e6)), 1 + 1e6 * (1 + 1e6), 1 + 1e6, 1}},
        {"two children side by side", {{1, 2}, {}, {}}, {10, 1, 1}, {21, 1, 1}},
        {"a diamond counts the shared channel on each path", {{1, 2}, {3}, {3}, {}}, {1, 1, 1, 1}, {5, 2, 2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelhost::WorstEvaluations(c.shape, c.repeats), c.worst) << c.label;
}

}  // namespace
