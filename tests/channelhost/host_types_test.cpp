// The channel types channelhost adds: how a trace reads each kind of channel, when it writes,
// and the evaluation order of Sequence and If.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channelhost/host_types.h"
#include "host/data_channels.h"

namespace {

using channelhost::AppendChannelValue;
using channelhost::Drain;
using channelhost::If;
using channelhost::Match;
using channelhost::Scale;
using channelhost::Sequence;
using channelhost::Trace;

struct CapturedTrace : channelhost::TraceOutput {
    std::vector<std::string> lines;
    void WriteLine(const char* text, std::size_t length) override { lines.emplace_back(text, length); }
};

// A value channel that counts its evaluations and logs them, with a value to answer.
class CountingValue : public Aco_FloatChannel {
public:
    CountingValue(const char* name, float answer, std::vector<std::string>* log = nullptr) : answer_(answer), log_(log) {
        ChannelType t;
        std::snprintf(t.typeName, sizeof t.typeName, "Counting");
        t.baseTypeGuid = valueTypeGuid;
        SetChannelInterfaceType(t);
        SetChannelName(name);
        currentValue = 7.5f;  // stored value, distinct from what an evaluation answers
    }
    float GetFloat() override {
        ++evaluations;
        if (log_) log_->push_back(GetChannelName());
        return answer_;
    }
    int evaluations = 0;

private:
    float answer_;
    std::vector<std::string>* log_;
};

// A channel that is not a value channel and logs its calls.
class CountingCall : public A3d_Channel {
public:
    CountingCall(const char* name, std::vector<std::string>* log) : log_(log) { SetChannelName(name); }
    void CallChannel() override { log_->push_back(GetChannelName()); }

private:
    std::vector<std::string>* log_;
};

std::string ValueText(A3d_Channel& channel) {
    std::string out;
    AppendChannelValue(out, channel);
    return out;
}

TEST(TraceValues, EachKindOfChannelReadsAsDocumented) {
    A3d_ValueChannel value(2.5f);
    A3d_ValueChannel tenth(0.1f);
    A3d_TextChannel text("hi");
    A3d_TextChannel none;
    A3d_TextChannel awkward("a\"b\\c\nd\te\x01");
    A3d_BufferChannel buffer;
    const std::uint8_t bytes[] = {0x2F, 0x67, 0x6F, 0x00};
    buffer.SetData(bytes, 4);
    A3d_BufferChannel empty;
    A3d_VectorChannel vector;
    vector.SetVector({1.0f, 2.0f, 0.5f});
    A3d_MatrixChannel matrix;
    A3d_Matrix m{};
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i) - 1.5f;
    matrix.SetMatrix(m);
    A3d_TextureChannel texture;
    texture.CreateTexture(4, 3);
    A3d_TextureChannel noTexture;
    CapturedTrace out;
    Trace other(out, false);

    struct Case {
        A3d_Channel* channel;
        std::string expected;
    } cases[] = {
        {&value, "2.5"},
        {&tenth, "0.1"},
        {&text, "\"hi\""},
        {&none, "null"},
        {&awkward, "\"a\\\"b\\\\c\\nd\\te\\u0001\""},
        {&buffer, "2F676F00"},
        {&empty, "\"\""},
        {&vector, "(1, 2, 0.5)"},
        {&matrix, "[-1.5, -0.5, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5]"},
        {&texture, "<texture 4x3>"},
        {&noTexture, "<no texture>"},
        {&other, "<Trace>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ValueText(*c.channel), c.expected) << c.channel->GetChannelName();
}

TEST(TraceValues, APlugInValueChannelShowsItsStoredValueWithoutBeingEvaluated) {
    CountingValue channel("status", 3.0f);
    EXPECT_EQ(ValueText(channel), "7.5");
    EXPECT_EQ(channel.evaluations, 0);
}

TEST(TraceValues, NonFiniteValuesStillRead) {
    A3d_ValueChannel nan(std::nanf(""));
    A3d_ValueChannel inf(-INFINITY);
    EXPECT_EQ(ValueText(nan), "nan");
    EXPECT_EQ(ValueText(inf), "-inf");
}

class TraceTest : public ::testing::Test {
protected:
    CapturedTrace out;
    A3d_ValueChannel a{1.0f};
    A3d_TextChannel b{"x"};
    void SetUp() override {
        a.SetChannelName("a");
        b.SetChannelName("b");
    }
    std::unique_ptr<Trace> Make(bool changesOnly) {
        auto trace = std::make_unique<Trace>(out, changesOnly);
        trace->SetChannelName("show");
        EXPECT_EQ(trace->LinkChild(0, &a), LinkResult::Linked);
        EXPECT_EQ(trace->LinkChild(0, &b), LinkResult::Linked);
        return trace;
    }
};

TEST_F(TraceTest, EveryCallWritesOneLineWithTheChildrenInLinkOrder) {
    auto trace = Make(false);
    trace->CallChannel();
    trace->CallChannel();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"trace show: a=1 b=\"x\"", "trace show: a=1 b=\"x\""}));
}

TEST_F(TraceTest, WithoutChildrenTheLineIsTheNameAlone) {
    Trace trace(out, false);
    trace.SetChannelName("empty");
    trace.CallChannel();
    EXPECT_EQ(out.lines, std::vector<std::string>{"trace empty:"});
}

TEST_F(TraceTest, ChangesOnlyWritesTheFirstLineThenOnlyWhenAValueChanged) {
    auto trace = Make(true);
    trace->CallChannel();
    trace->CallChannel();
    a.SetFloat(2.0f);
    trace->CallChannel();
    trace->CallChannel();
    b.SetText(nullptr);
    trace->CallChannel();
    a.SetFloat(1.0f);
    b.SetText("x");
    trace->CallChannel();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"trace show: a=1 b=\"x\"", "trace show: a=2 b=\"x\"",
                                                   "trace show: a=2 b=null", "trace show: a=1 b=\"x\""}));
}

TEST_F(TraceTest, AChildThatGoesAwayLeavesTheLine) {
    auto trace = Make(false);
    {
        A3d_ValueChannel passing(3.0f);
        passing.SetChannelName("passing");
        ASSERT_EQ(trace->LinkChild(0, &passing), LinkResult::Linked);
    }
    trace->CallChannel();
    EXPECT_EQ(out.lines, std::vector<std::string>{"trace show: a=1 b=\"x\""});
}

TEST_F(TraceTest, TheForcedOncePerFrameSettingDropsRepeatsWithinAFrame) {
    auto trace = Make(false);
    trace->SetOncePerFrame(true);
    AdvanceRenderCount();
    trace->CallChannel();
    trace->CallChannel();
    AdvanceRenderCount();
    trace->CallChannel();
    EXPECT_EQ(out.lines.size(), 2u);
}

TEST(SequenceTest, EvaluatesEveryChildInTurnAndAnswersTheLastValue) {
    std::vector<std::string> log;
    CountingValue first("first", 1.0f, &log);
    CountingCall middle("middle", &log);
    CountingValue last("last", 4.0f, &log);
    CountingCall after("after", &log);
    Sequence sequence;
    for (A3d_Channel* c : std::vector<A3d_Channel*>{&first, &middle, &last, &after})
        ASSERT_EQ(sequence.LinkChild(0, c), LinkResult::Linked);
    EXPECT_EQ(sequence.GetFloat(), 4.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "middle", "last", "after"}));
    EXPECT_EQ(sequence.Aco_FloatChannel::GetFloat(), 4.0f) << "the answer is also the stored value";
}

TEST(SequenceTest, WithoutValueChildrenItAnswersZero) {
    std::vector<std::string> log;
    CountingCall only("only", &log);
    Sequence sequence;
    ASSERT_EQ(sequence.LinkChild(0, &only), LinkResult::Linked);
    EXPECT_EQ(sequence.GetFloat(), 0.0f);
    EXPECT_EQ(log.size(), 1u);
}

TEST(IfTest, RunsThenOrElseByTheConditionAndAnswersTheCondition) {
    struct Case {
        float condition;
        bool withElse;
        std::vector<std::string> expected;
    } cases[] = {
        {3.0f, true, {"condition", "then"}},
        {-1.0f, true, {"condition", "then"}},
        {0.0f, true, {"condition", "else"}},
        {0.0f, false, {"condition"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        CountingValue condition("condition", c.condition, &log);
        CountingCall thenBranch("then", &log);
        CountingValue elseBranch("else", 9.0f, &log);
        If choice;
        ASSERT_EQ(choice.LinkChild(If::conditionSlot, &condition), LinkResult::Linked);
        ASSERT_EQ(choice.LinkChild(If::thenSlot, &thenBranch), LinkResult::Linked);
        if (c.withElse) {
            ASSERT_EQ(choice.LinkChild(If::elseSlot, &elseBranch), LinkResult::Linked);
        }
        EXPECT_EQ(choice.GetFloat(), c.condition);
        EXPECT_EQ(log, c.expected) << "condition " << c.condition;
    }
}

TEST(IfTest, TheConditionSlotTakesOnlyValueChannelsTheBranchesTakeAny) {
    If choice;
    A3d_TextChannel text("t");
    A3d_ValueChannel value(1.0f);
    Sequence sequence;
    EXPECT_EQ(choice.LinkChild(If::conditionSlot, &text), LinkResult::TypeNotAccepted);
    EXPECT_EQ(choice.LinkChild(If::conditionSlot, &sequence), LinkResult::Linked)
        << "Sequence offers the Value interface";
    EXPECT_EQ(choice.LinkChild(If::thenSlot, &text), LinkResult::Linked);
    EXPECT_EQ(choice.LinkChild(If::elseSlot, &value), LinkResult::Linked);
    EXPECT_EQ(choice.LinkChild(3, &value), LinkResult::NoSuchSlot);
}

TEST(HostTypesTest, TypeRecordsNameTheTypesAndSequenceAndIfOfferTheValueInterface) {
    EXPECT_STREQ(channelhost::TraceChannelType().typeName, "Trace");
    EXPECT_STREQ(channelhost::SequenceChannelType().typeName, "Sequence");
    EXPECT_STREQ(channelhost::IfChannelType().typeName, "If");
    EXPECT_TRUE(channelhost::SequenceChannelType().baseTypeGuid == valueTypeGuid);
    EXPECT_TRUE(channelhost::IfChannelType().baseTypeGuid == valueTypeGuid);
    EXPECT_TRUE(channelhost::TraceChannelType().baseTypeGuid == channelhost::TraceChannelType().typeGuid);
    CapturedTrace out;
    Trace trace(out, false);
    EXPECT_EQ(trace.GetChannelType().typeGuid, channelhost::TraceChannelType().typeGuid);
    EXPECT_TRUE(trace.IsRepeatingSlot(0));
    EXPECT_EQ(Aco_FloatChannel::From(&trace), nullptr);
}

// A value channel that answers the values of a script in turn, then 0 for ever.
class Scripted : public Aco_FloatChannel {
public:
    explicit Scripted(std::vector<float> answers) : answers_(std::move(answers)) {
        ChannelType t;
        std::snprintf(t.typeName, sizeof t.typeName, "Scripted");
        t.baseTypeGuid = valueTypeGuid;
        SetChannelInterfaceType(t);
    }
    float GetFloat() override {
        ++evaluations;
        return next_ < answers_.size() ? answers_[next_++] : 0.0f;
    }
    int evaluations = 0;

private:
    std::vector<float> answers_;
    std::size_t next_ = 0;
};

TEST(DrainTest, EvaluatesWhileTheChildAnswersMoreThanZeroUpToItsBound) {
    struct Case {
        const char* label;
        std::vector<float> answers;
        std::int32_t max;
        float answer;     // what Drain answers
        int evaluations;  // how often it evaluated its child
    } cases[] = {
        {"nothing waiting", {}, 1000, 0, 1},
        {"three datagrams, then none", {16, 24, 16}, 1000, 3, 4},
        {"a negative status ends it", {16, -10040, 16}, 1000, 1, 2},
        {"NaN ends it", {1, std::nanf(""), 1}, 1000, 1, 2},
        {"the bound stops a flood", std::vector<float>(50, 8.0f), 10, 10, 10},
        {"a bound of one is one datagram a frame", {8, 8}, 1, 1, 1},
        {"fractions above zero count", {0.25f, 1e-30f, 0}, 1000, 2, 3},
    };
    for (const Case& c : cases) {
        Scripted child(c.answers);
        Drain drain(c.max);
        ASSERT_EQ(drain.LinkChild(0, &child), LinkResult::Linked);
        EXPECT_EQ(drain.GetFloat(), c.answer) << c.label;
        EXPECT_EQ(child.evaluations, c.evaluations) << c.label;
        EXPECT_EQ(drain.Aco_FloatChannel::GetFloat(), c.answer) << c.label << ": the answer is the stored value";
    }
}

TEST(DrainTest, TakesOnlyValueChannelsAndAnswersZeroWithoutAChild) {
    Drain drain;
    A3d_TextChannel text("t");
    EXPECT_EQ(drain.LinkChild(0, &text), LinkResult::TypeNotAccepted);
    EXPECT_EQ(drain.GetFloat(), 0.0f);
    If choice;
    EXPECT_EQ(drain.LinkChild(0, &choice), LinkResult::Linked);
    EXPECT_EQ(drain.LinkChild(1, &choice), LinkResult::NoSuchSlot);
}

TEST(DrainTest, OncePerFrameDrainsOnceAFrame) {
    Scripted child(std::vector<float>(10, 1.0f));
    Drain drain(3);
    drain.LinkChild(0, &child);
    drain.SetOncePerFrame(true);
    AdvanceRenderCount();
    EXPECT_EQ(drain.GetFloat(), 3.0f);
    EXPECT_EQ(drain.GetFloat(), 3.0f);
    EXPECT_EQ(child.evaluations, 3);
    AdvanceRenderCount();
    EXPECT_EQ(drain.GetFloat(), 3.0f);
    EXPECT_EQ(child.evaluations, 6);
}

TEST(MatchTest, AnswersOneWhenItsTextMatchesThePattern) {
    Match match("/1/fader[1-4]");
    A3d_TextChannel address;
    EXPECT_EQ(match.GetFloat(), 0.0f) << "no child";
    ASSERT_EQ(match.LinkChild(0, &address), LinkResult::Linked);
    EXPECT_EQ(match.GetFloat(), 0.0f) << "no text";
    const std::pair<const char*, float> cases[] = {
        {"/1/fader1", 1.0f}, {"/1/fader4", 1.0f}, {"/1/fader5", 0.0f}, {"/1/fader1/z", 0.0f}, {"", 0.0f},
    };
    for (const auto& [text, expected] : cases) {
        address.SetText(text);
        EXPECT_EQ(match.GetFloat(), expected) << text;
        EXPECT_EQ(match.Aco_FloatChannel::GetFloat(), expected) << text;
    }
    A3d_ValueChannel value;
    EXPECT_EQ(Match("/a").LinkChild(0, &value), LinkResult::TypeNotAccepted);
}

TEST(ScaleTest, EvaluatesItsChildAndAnswersItsValueTimesPlus) {
    std::vector<std::string> log;
    CountingValue fader("fader", 0.25f, &log);
    Scale scale(100.0f, -5.0f);
    EXPECT_EQ(scale.GetFloat(), -5.0f) << "no child: 0 times, plus";
    ASSERT_EQ(scale.LinkChild(0, &fader), LinkResult::Linked);
    EXPECT_EQ(scale.GetFloat(), 20.0f);
    EXPECT_EQ(log, std::vector<std::string>{"fader"});
    EXPECT_EQ(scale.Aco_FloatChannel::GetFloat(), 20.0f);
    A3d_TextChannel text("t");
    EXPECT_EQ(Scale(1, 0).LinkChild(0, &text), LinkResult::TypeNotAccepted);
}

TEST(HostTypesTest, DrainAndMatchOfferTheValueInterface) {
    EXPECT_STREQ(channelhost::DrainChannelType().typeName, "Drain");
    EXPECT_STREQ(channelhost::MatchChannelType().typeName, "Match");
    EXPECT_TRUE(channelhost::DrainChannelType().baseTypeGuid == valueTypeGuid);
    EXPECT_TRUE(channelhost::MatchChannelType().baseTypeGuid == valueTypeGuid);
    EXPECT_TRUE(channelhost::ScaleChannelType().baseTypeGuid == valueTypeGuid);
    EXPECT_FALSE(channelhost::DrainChannelType().typeGuid == channelhost::MatchChannelType().typeGuid);
    EXPECT_FALSE(channelhost::ScaleChannelType().typeGuid == channelhost::MatchChannelType().typeGuid);
}

}  // namespace
