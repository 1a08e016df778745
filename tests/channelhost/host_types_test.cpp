// The channel types channelhost adds: how a trace reads each kind of channel, when it writes,
// and the evaluation order of Sequence and If.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channelhost/evaluation.h"
#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/if.h"
#include "channelhost/host_types/match.h"
#include "channelhost/host_types/registry.h"
#include "channelhost/host_types/scale.h"
#include "channelhost/host_types/sequence.h"
#include "channelhost/host_types/trace.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace {

using channelhost::AppendChannelValue;
using channelhost::Drain;
using channelhost::If;
using channelhost::Match;
using channelhost::Scale;
using channelhost::Sequence;
using channelhost::Trace;

// Collects what a Trace writes, one element per WriteLine call, so a test can compare line counts
// and exact text. The tests declare it ahead of the Trace that writes to it, so it is destroyed
// after that Trace.
struct CapturedTrace : channelhost::TraceOutput {
    std::vector<std::string> lines;
    // Builds the string from pointer and length, so the text needs no terminating zero and a zero
    // byte inside it would be kept.
    void WriteLine(const char* text, std::size_t length) override { lines.emplace_back(text, length); }
};

// A value channel that counts its evaluations and logs them, with a value to answer.
class CountingValue : public Aco_FloatChannel {
public:
    // The log may be null, for tests that need nothing but the evaluation count. The type record
    // gets its own name with Value as its base, which is what lets this channel into slots that
    // take Values.
    CountingValue(const char* name, float answer, std::vector<std::string>* log = nullptr) : answer_(answer), log_(log) {
        ChannelType t;
        std::snprintf(t.typeName, sizeof t.typeName, "Counting");
        t.baseTypeGuid = valueTypeGuid;
        SetChannelInterfaceType(t);
        SetChannelName(name);
        currentValue = 7.5f;  // stored value, distinct from what an evaluation answers
    }
    // Returns answer_ without storing it, so currentValue stays at 7.5 even after an evaluation. A
    // reader of the stored value and one that evaluates therefore see different numbers.
    float GetFloat() noexcept override {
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
    // Unlike CountingValue, the log is required here: CallChannel uses the pointer without
    // checking it.
    CountingCall(const char* name, std::vector<std::string>* log) : log_(log) { SetChannelName(name); }
    void CallChannel() noexcept override { log_->push_back(GetChannelName()); }

private:
    std::vector<std::string>* log_;
};

// AppendChannelValue adds to the string it is given, so starting from an empty one leaves exactly
// the text of this channel.
std::string ValueText(A3d_Channel& channel) {
    std::string out;
    AppendChannelValue(out, channel);
    return out;
}

TEST(TraceValues, EachKindOfChannelReadsAsDocumented) {
    host::ValueChannel value(2.5f);
    // 0.1f is not exactly a tenth; widened to double it is about 0.10000000149. Expecting "0.1"
    // pins the short float form rather than the digits of the wider type.
    host::ValueChannel tenth(0.1f);
    host::TextChannel text("hi");
    // A Text that was given nothing must read as null without quotes, which keeps it apart from an
    // empty string.
    host::TextChannel none;
    host::TextChannel awkward("a\"b\\c\nd\te\x01");
    // UTF-8 as it is; a byte that is no UTF-8 as \u00XX, so that the line stays valid JSON.
    host::TextChannel notUtf8("caf\xC3\xA9 \xFF\x7F\r");
    host::BufferChannel buffer;
    const std::uint8_t bytes[] = {0x2F, 0x67, 0x6F, 0x00};
    // The length is passed explicitly, so the final zero byte counts as data and shows as the last
    // "00" of "2F676F00".
    buffer.SetData(bytes, 4);
    host::BufferChannel empty;
    host::VectorChannel vector;
    vector.SetVector({1.0f, 2.0f, 0.5f});
    host::MatrixChannel matrix;
    A3d_Matrix m{};
    // Gives sixteen different values, from -1.5 at index 0 to 13.5 at index 15, so a swapped or
    // transposed element would change the text. Halves are exact in binary, so no rounding enters.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i) - 1.5f;
    matrix.SetMatrix(m);
    host::TextureChannel texture;
    // Width and height differ so that printing them in the wrong order would fail.
    texture.CreateTexture(4, 3);
    host::TextureChannel noTexture;
    CapturedTrace out;
    // A Trace stands in the table as a channel with no readable value: the expected text is its
    // type name in angle brackets.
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
        {&notUtf8, "\"caf\xC3\xA9 \\u00ff\\u007f\\r\""},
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

// Showing a channel must not run it, since an evaluation can have effects of its own. The stored
// 7.5 has to appear, not the answer 3, and the count has to stay 0.
TEST(TraceValues, APlugInValueChannelShowsItsStoredValueWithoutBeingEvaluated) {
    CountingValue channel("status", 3.0f);
    EXPECT_EQ(ValueText(channel), "7.5");
    EXPECT_EQ(channel.evaluations, 0);
}

TEST(TraceValues, NonFiniteValuesStillRead) {
    host::ValueChannel nan(std::nanf(""));
    // The negative infinity checks that the sign survives as well as the word.
    host::ValueChannel inf(-INFINITY);
    EXPECT_EQ(ValueText(nan), "nan");
    EXPECT_EQ(ValueText(inf), "-inf");
}

// Holds the output and the two children as members, while each test owns its Trace as a local. The
// Trace is thus destroyed before the channels it links and the output it writes to.
class TraceTest : public ::testing::Test {
protected:
    CapturedTrace out;
    host::ValueChannel a{1.0f};
    host::TextChannel b{"x"};
    void SetUp() override {
        a.SetChannelName("a");
        b.SetChannelName("b");
    }
    std::unique_ptr<Trace> Make(bool changesOnly) {
        auto trace = std::make_unique<Trace>(out, changesOnly);
        trace->SetChannelName("show");
        // EXPECT is used here because ASSERT macros return without a value and do not compile in a
        // function that returns one. Both children go to slot 0, so their link order sets their
        // order in the line.
        EXPECT_EQ(host::LinkChild(*trace, 0, &a), host::LinkResult::Linked);
        EXPECT_EQ(host::LinkChild(*trace, 0, &b), host::LinkResult::Linked);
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

// Six calls give four lines. The second and fourth calls find nothing new. The last line has the
// same text as the first and is still written, so the comparison is with the line before it, not
// with all earlier ones. Changing both a and b ahead of one call gives one line, not two.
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
        // Destroyed at the end of the block while still linked. The Trace has to lose the link at
        // that moment, or the call below would read a channel that no longer exists.
        host::ValueChannel passing(3.0f);
        passing.SetChannelName("passing");
        ASSERT_EQ(host::LinkChild(*trace, 0, &passing), host::LinkResult::Linked);
    }
    trace->CallChannel();
    EXPECT_EQ(out.lines, std::vector<std::string>{"trace show: a=1 b=\"x\""});
}

TEST_F(TraceTest, TheForcedOncePerFrameSettingDropsRepeatsWithinAFrame) {
    auto trace = Make(false);
    host::SetOncePerFrame(*trace, true);
    // Begins a new frame before the first call, so the result does not depend on what the render
    // count was when the test started.
    host::AdvanceRenderCount();
    trace->CallChannel();
    trace->CallChannel();
    host::AdvanceRenderCount();
    trace->CallChannel();
    // Three calls, two lines: the second call falls in the same frame as the first and is dropped,
    // and the third comes after the count has moved on. The values did not change, so the setting
    // works by frame and not by content.
    EXPECT_EQ(out.lines.size(), 2u);
}

// A decoder's outputs as monitor.json links them: four Values and two Texts that an earlier
// message filled, the type tags of the message at hand.
class TraceArgumentsTest : public ::testing::Test {
protected:
    CapturedTrace out;
    host::TextChannel from{"127.0.0.1"};
    host::TextChannel tags;
    host::ValueChannel v[4] = {host::ValueChannel(1.0f), host::ValueChannel(2.0f), host::ValueChannel(3.0f),
                               host::ValueChannel(4.0f)};
    host::TextChannel s[2] = {host::TextChannel("a"), host::TextChannel("b")};
    // Declared after the channels it links, so it is destroyed before them.
    Trace trace{out, false};

    void SetUp() override {
        trace.SetChannelName("osc");
        from.SetChannelName("from");
        tags.SetChannelName("tags");
        const char* valueNames[] = {"v1", "v2", "v3", "v4"};
        for (int i = 0; i < 4; ++i) v[i].SetChannelName(valueNames[i]);
        s[0].SetChannelName("s1");
        s[1].SetChannelName("s2");
        // The slot decides how a child is shown: one in shownSlot appears whatever the tags say,
        // while those in numbersSlot and stringsSlot appear as far as the tags count them. Link
        // order within a slot fixes which child is first, so v1 goes with the first number tag.
        ASSERT_EQ(host::LinkChild(trace, Trace::shownSlot, &from), host::LinkResult::Linked);
        ASSERT_EQ(host::LinkChild(trace, Trace::tagsSlot, &tags), host::LinkResult::Linked);
        for (auto& value : v) ASSERT_EQ(host::LinkChild(trace, Trace::numbersSlot, &value), host::LinkResult::Linked);
        for (auto& text : s) ASSERT_EQ(host::LinkChild(trace, Trace::stringsSlot, &text), host::LinkResult::Linked);
    }
};

// The tags supply two counts, not an order. In ",ifs" both i and f count as numbers, giving v1 and
// v2, and the s gives s1. For ",sfs" the numbers still come first: v1, then s1 and s2.
TEST_F(TraceArgumentsTest, ALineShowsAsManyNumbersAndStringsAsTheTagsCount) {
    const std::string start = "trace osc: from=\"127.0.0.1\" tags=";
    struct Case {
        const char* tags;  // null: no text
        std::string rest;  // after "tags="
    } cases[] = {
        {",ifs", "\",ifs\" v1=1 v2=2 s1=\"a\""},
        {",f", "\",f\" v1=1"},
        {",ffff", "\",ffff\" v1=1 v2=2 v3=3 v4=4"},
        {",ffffff", "\",ffffff\" v1=1 v2=2 v3=3 v4=4"},  // more than linked: what there is
        {",sss", "\",sss\" s1=\"a\" s2=\"b\""},
        {",sfs", "\",sfs\" v1=1 s1=\"a\" s2=\"b\""},
        {",", "\",\""},
        {",dTb", "\",dTb\""},  // kinds the decoder does not take are not counted
        {",fdf", "\",fdf\" v1=1 v2=2"},
        {"ff", "\"ff\" v1=1"},  // the first character is skipped, as the decoder skips it
        {"", "\"\""},
        {nullptr, "null"},
    };
    for (const Case& c : cases) {
        tags.SetText(c.tags);
        // The Trace and its output serve the whole table, so the previous case's line is removed
        // first; the comparison then covers one call.
        out.lines.clear();
        trace.CallChannel();
        EXPECT_EQ(out.lines, std::vector<std::string>{start + c.rest}) << (c.tags ? c.tags : "null");
    }
}

// Four calls, two lines. Going from ",ff" to ",f" changes no Value but shortens the line, which
// counts as a change. After that v2 is outside the count, so setting it to 9 leaves the line as it
// was.
TEST_F(TraceArgumentsTest, WithChangesOnlyAShorterMessageIsANewLine) {
    Trace changes(out, true);
    changes.SetChannelName("osc");
    host::LinkChild(changes, Trace::tagsSlot, &tags);
    for (auto& value : v) host::LinkChild(changes, Trace::numbersSlot, &value);
    tags.SetText(",ff");
    changes.CallChannel();
    changes.CallChannel();
    tags.SetText(",f");
    changes.CallChannel();
    v[1].SetFloat(9.0f);  // not shown: no line
    changes.CallChannel();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"trace osc: tags=\",ff\" v1=1 v2=2", "trace osc: tags=\",f\" v1=1"}));
}

// The argument channels may hold values from an earlier message, and the tags are what says how
// many belong to the current one. With no tags child linked, the count is zero and neither channel
// shows.
TEST_F(TraceArgumentsTest, WithoutTagsNoArgumentShows) {
    Trace bare(out, false);
    bare.SetChannelName("bare");
    host::LinkChild(bare, Trace::numbersSlot, &v[0]);
    host::LinkChild(bare, Trace::stringsSlot, &s[0]);
    bare.CallChannel();
    EXPECT_EQ(out.lines, std::vector<std::string>{"trace bare:"});
}

TEST(TraceSlots, TagsAndStringsTakeTextsNumbersTakeValues) {
    CapturedTrace out;
    Trace trace(out, false);
    host::TextChannel text;
    host::ValueChannel value;
    EXPECT_EQ(host::LinkChild(trace, Trace::tagsSlot, &value), host::LinkResult::TypeNotAccepted);
    EXPECT_EQ(host::LinkChild(trace, Trace::numbersSlot, &text), host::LinkResult::TypeNotAccepted);
    EXPECT_EQ(host::LinkChild(trace, Trace::stringsSlot, &value), host::LinkResult::TypeNotAccepted);
    // One message has one tag string, so this slot holds a single child, while the argument slots
    // take several.
    EXPECT_FALSE(host::IsRepeatingSlot(trace, Trace::tagsSlot));
    EXPECT_TRUE(host::IsRepeatingSlot(trace, Trace::numbersSlot));
    EXPECT_TRUE(host::IsRepeatingSlot(trace, Trace::stringsSlot));
}

// The answer comes from the last child that is a value channel, not from the last child: "after"
// runs after "last" and the result is still 4. The log proves link order and a single evaluation
// of each child.
TEST(SequenceTest, EvaluatesEveryChildInTurnAndAnswersTheLastValue) {
    std::vector<std::string> log;
    CountingValue first("first", 1.0f, &log);
    CountingCall middle("middle", &log);
    CountingValue last("last", 4.0f, &log);
    CountingCall after("after", &log);
    Sequence sequence;
    for (A3d_Channel* c : std::vector<A3d_Channel*>{&first, &middle, &last, &after})
        ASSERT_EQ(host::LinkChild(sequence, 0, c), host::LinkResult::Linked);
    EXPECT_EQ(sequence.GetFloat(), 4.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "middle", "last", "after"}));
    // The qualified call bypasses Sequence's override and reads the stored value, so the children
    // do not run again. Other tests here use the same form to check that a result was stored.
    EXPECT_EQ(sequence.Aco_FloatChannel::GetFloat(), 4.0f) << "the answer is also the stored value";
}

// Zero is the answer when no child can supply a value, but the child still runs, as the log entry
// shows.
TEST(SequenceTest, WithoutValueChildrenItAnswersZero) {
    std::vector<std::string> log;
    CountingCall only("only", &log);
    Sequence sequence;
    ASSERT_EQ(host::LinkChild(sequence, 0, &only), host::LinkResult::Linked);
    EXPECT_EQ(sequence.GetFloat(), 0.0f);
    EXPECT_EQ(log.size(), 1u);
}

// With no test given, any value other than 0 selects the then branch, so -1 does too. The answer
// is the condition's own value: the else child would answer 9, yet the result for a condition of 0
// is 0. One branch is a plain call and the other a Value, so both kinds are run.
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
        ASSERT_EQ(host::LinkChild(choice, If::conditionSlot, &condition), host::LinkResult::Linked);
        ASSERT_EQ(host::LinkChild(choice, If::thenSlot, &thenBranch), host::LinkResult::Linked);
        if (c.withElse) {
            ASSERT_EQ(host::LinkChild(choice, If::elseSlot, &elseBranch), host::LinkResult::Linked);
        }
        EXPECT_EQ(choice.GetFloat(), c.condition);
        EXPECT_EQ(log, c.expected) << "condition " << c.condition;
    }
}

// The test decides between the branches: "> 0" tells a count (a datagram arrived) from 0 (none
// waiting) and from a negative failure status, which the default "!= 0" takes for true.
TEST(IfTest, TheTestComparesTheConditionsValue) {
    struct Case {
        const char* test;
        float condition;
        bool then;
    } cases[] = {
        {"> 0", 40.0f, true},      {"> 0", 0.0f, false},     {"> 0", -10040.0f, false}, {"!= 0", -10040.0f, true},
        {"< 0", -1.0f, true},      {"< 0", 0.0f, false},     {">= 2", 2.0f, true},      {">= 2", 1.5f, false},
        {"<= -3", -3.0f, true},    {"<= -3", -2.0f, false},  {"== 6", 6.0f, true},      {"==6", 5.0f, false},
        {"  >  0.5 ", 0.75f, true}, {"> -1e3", -999.0f, true},
    };
    for (const Case& c : cases) {
        std::string problem;
        std::optional<channelhost::Condition> test = channelhost::Condition::Parse(c.test, problem);
        // Stops the test on a failed parse, because the optional is dereferenced below to build
        // the If.
        ASSERT_TRUE(test) << c.test << ": " << problem;
        std::vector<std::string> log;
        CountingValue condition("condition", c.condition, &log);
        CountingCall thenBranch("then", &log);
        CountingCall elseBranch("else", &log);
        If choice(*test);
        ASSERT_EQ(host::LinkChild(choice, If::conditionSlot, &condition), host::LinkResult::Linked);
        ASSERT_EQ(host::LinkChild(choice, If::thenSlot, &thenBranch), host::LinkResult::Linked);
        ASSERT_EQ(host::LinkChild(choice, If::elseSlot, &elseBranch), host::LinkResult::Linked);
        // The comparison picks the branch but does not replace the answer: "> 0" on -10040 runs
        // else and still returns -10040, not 0 or 1.
        EXPECT_EQ(choice.GetFloat(), c.condition) << c.test;
        // Both branches are linked in each case, so the exact log also shows that the other one
        // did not run.
        EXPECT_EQ(log, (std::vector<std::string>{"condition", c.then ? "then" : "else"})) << c.test << " on " << c.condition;
    }
}

TEST(IfTest, ATestThatIsNoComparisonIsRefused) {
    // Each text breaks one part of the form, an operator followed by one finite float: no
    // operator, no number, an unknown operator such as "=>" or "=", a word, or something left over
    // after the number. "> 1e39" is refused because a float ends near 3.4e38. A refusal must also
    // fill in the problem text.
    for (const char* text : {"", "0", "> ", "=> 0", "> zero", "> 0 1", "> 1e39", "> nan", "< inf", "gt 0", "= 0"}) {
        std::string problem;
        EXPECT_FALSE(channelhost::Condition::Parse(text, problem)) << text;
        EXPECT_FALSE(problem.empty()) << text;
    }
    std::string problem;
    EXPECT_EQ(channelhost::Condition::Parse(">= -2.5", problem)->Text(), ">= -2.5");
}

// The condition is read as a number, so its slot checks the type; the branches are merely run, so
// a Text is accepted there. Slots 0 to 2 exist, and asking for slot 3 gives a different result
// from a type that does not fit.
TEST(IfTest, TheConditionSlotTakesOnlyValueChannelsTheBranchesTakeAny) {
    If choice;
    host::TextChannel text("t");
    host::ValueChannel value(1.0f);
    Sequence sequence;
    EXPECT_EQ(host::LinkChild(choice, If::conditionSlot, &text), host::LinkResult::TypeNotAccepted);
    EXPECT_EQ(host::LinkChild(choice, If::conditionSlot, &sequence), host::LinkResult::Linked)
        << "Sequence offers the Value interface";
    EXPECT_EQ(host::LinkChild(choice, If::thenSlot, &text), host::LinkResult::Linked);
    EXPECT_EQ(host::LinkChild(choice, If::elseSlot, &value), host::LinkResult::Linked);
    EXPECT_EQ(host::LinkChild(choice, 3, &value), host::LinkResult::NoSuchSlot);
}

TEST(ScaleTest, EvaluatesItsChildAndAnswersItsValueTimesFactorPlusOffset) {
    // Worked out, the rows are 0.25 * 100 + 0 = 25, 0.5 * 2 - 1 = 0 and -3 * 1 + 0.5 = -2.5. The
    // numbers are exact in binary, which is why the floats can be compared for equality.
    struct Case {
        float input, factor, offset, expected;
    } cases[] = {{0.25f, 100.0f, 0.0f, 25.0f}, {0.5f, 2.0f, -1.0f, 0.0f}, {-3.0f, 1.0f, 0.5f, -2.5f}};
    for (const Case& c : cases) {
        std::vector<std::string> log;
        CountingValue input("input", c.input, &log);
        channelhost::Scale scale(c.factor, c.offset);
        ASSERT_EQ(host::LinkChild(scale, channelhost::Scale::inputSlot, &input), host::LinkResult::Linked);
        EXPECT_EQ(scale.GetFloat(), c.expected);
        EXPECT_EQ(log, std::vector<std::string>{"input"}) << "the child is evaluated";
        EXPECT_EQ(scale.Aco_FloatChannel::GetFloat(), c.expected) << "and the result stored";
    }
    // With nothing linked the input counts as 0, so 0 * 2 + 1 leaves the offset alone.
    channelhost::Scale empty(2.0f, 1.0f);
    EXPECT_EQ(empty.GetFloat(), 1.0f) << "no child counts as 0";
    host::TextChannel text("t");
    EXPECT_EQ(host::LinkChild(empty, channelhost::Scale::inputSlot, &text), host::LinkResult::TypeNotAccepted);
}

TEST(HostTypesTest, TypeRecordsNameTheTypesAndSequenceAndIfOfferTheValueInterface) {
    EXPECT_STREQ(channelhost::TraceChannelType().typeName, "Trace");
    EXPECT_STREQ(channelhost::SequenceChannelType().typeName, "Sequence");
    EXPECT_STREQ(channelhost::IfChannelType().typeName, "If");
    EXPECT_TRUE(channelhost::SequenceChannelType().baseTypeGuid == valueTypeGuid);
    EXPECT_TRUE(channelhost::IfChannelType().baseTypeGuid == valueTypeGuid);
    // A type whose base is itself offers no other interface. That is why the cast of a Trace to a
    // value channel further down gives null.
    EXPECT_TRUE(channelhost::TraceChannelType().baseTypeGuid == channelhost::TraceChannelType().typeGuid);
    CapturedTrace out;
    Trace trace(out, false);
    EXPECT_EQ(trace.GetChannelType().typeGuid, channelhost::TraceChannelType().typeGuid);
    EXPECT_TRUE(host::IsRepeatingSlot(trace, 0));
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(&trace), nullptr);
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
    // Counts evaluations past the end of the script too, so a test sees the extra one that finds
    // nothing. Beyond the end next_ stays put and the answer is 0, which is what ends a drain.
    float GetFloat() noexcept override {
        ++evaluations;
        return next_ < answers_.size() ? answers_[next_++] : 0.0f;
    }
    int evaluations = 0;

private:
    std::vector<float> answers_;
    std::size_t next_ = 0;
};

// Drain answers how many evaluations gave more than 0, not their sum: 16, 24, 16 gives 3. Finding
// the end costs one further evaluation, hence 4. When the bound stops it there is no such extra
// one, so a bound of 10 gives 10 and 10. NaN ends it because NaN > 0 is false, and what follows in
// the script is left untaken.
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
        ASSERT_EQ(host::LinkChild(drain, 0, &child), host::LinkResult::Linked);
        EXPECT_EQ(drain.GetFloat(), c.answer) << c.label;
        EXPECT_EQ(child.evaluations, c.evaluations) << c.label;
        EXPECT_EQ(drain.Aco_FloatChannel::GetFloat(), c.answer) << c.label << ": the answer is the stored value";
    }
}

// The body and the arrival child are read as numbers, so a Text is refused for both, while the
// handler is merely called. After the two refusals nothing is linked, which is the state in which
// the 0 is checked.
TEST(DrainTest, TakesOnlyValueChannelsAndAnswersZeroWithoutAChild) {
    Drain drain;
    host::TextChannel text("t");
    EXPECT_EQ(host::LinkChild(drain, Drain::bodySlot, &text), host::LinkResult::TypeNotAccepted);
    EXPECT_EQ(host::LinkChild(drain, Drain::arrivalSlot, &text), host::LinkResult::TypeNotAccepted);
    EXPECT_EQ(drain.GetFloat(), 0.0f);
    If choice;
    EXPECT_EQ(host::LinkChild(drain, Drain::bodySlot, &choice), host::LinkResult::Linked);
    EXPECT_EQ(host::LinkChild(drain, Drain::handlerSlot, &text), host::LinkResult::Linked) << "a handler of any type";
    EXPECT_EQ(host::LinkChild(drain, 3, &choice), host::LinkResult::NoSuchSlot);
}

// A reader as the drain sees it: each evaluation answers a status and, when a datagram came,
// writes the sender's port.
class ScriptedReader : public Aco_FloatChannel {
public:
    struct Step {
        float status;
        bool datagram;
    };
    // Keeps a reference to the port channel, which must therefore outlive the reader; the tests
    // declare the port first.
    ScriptedReader(std::vector<Step> steps, host::ValueChannel& senderPort) : steps_(std::move(steps)), port_(senderPort) {
        ChannelType t;
        std::snprintf(t.typeName, sizeof t.typeName, "ScriptedReader");
        t.baseTypeGuid = valueTypeGuid;
        SetChannelInterfaceType(t);
    }
    float GetFloat() noexcept override {
        ++evaluations;
        // Recorded before anything is written, so it shows the state Drain left the port in.
        seenBefore.push_back(port_.GetFloat());
        if (next_ >= steps_.size()) return 0.0f;
        const Step step = steps_[next_++];
        // next_ has already moved on, so the first step writes 50001, the second 50002, and so on.
        // The port number thus tells which step was the last to bring a datagram.
        if (step.datagram) port_.SetFloat(static_cast<float>(50000 + next_));
        return step.status;
    }
    int evaluations = 0;
    std::vector<float> seenBefore;  // the port Value as each evaluation found it

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    host::ValueChannel& port_;
};

// With an arrival Value linked, the status no longer decides. Drain sets that Value to NaN before
// each evaluation and takes a number found there afterwards as a datagram. In the failure case
// step one writes 50001 and step two writes nothing, so it ends after two evaluations with an
// answer of 1, and the port must read 50001 again rather than NaN.
TEST(DrainTest, WithAnArrivalValueItGoesOnWhileTheReaderWritesItWhateverItAnswers) {
    struct Case {
        const char* label;
        std::vector<ScriptedReader::Step> steps;
        std::int32_t max;
        float answer;
        int evaluations;
        float portAfter;  // the last sender's port, or the earlier one when none came
    } cases[] = {
        {"nothing waiting", {}, 1000, 0, 1, 1234},
        {"a string message after an empty poll answers 0", {{0, true}, {0, true}, {2, true}}, 1000, 3, 4, 50003},
        {"a refused message is taken too", {{-1, true}, {2, true}}, 1000, 2, 3, 50002},
        {"an empty datagram is taken too", {{0, true}, {16, true}}, 1000, 2, 3, 50002},
        {"a failure without a datagram ends it", {{16, true}, {-10048, false}, {16, true}}, 1000, 1, 2, 50001},
        {"a positive answer without a datagram ends it", {{3, false}, {3, true}}, 1000, 0, 1, 1234},
        {"the bound still holds", std::vector<ScriptedReader::Step>(20, {2, true}), 5, 5, 5, 50005},
    };
    for (const Case& c : cases) {
        // The starting port differs from the numbers the reader writes, so a port of 1234
        // afterwards means the earlier value was put back.
        host::ValueChannel port(1234.0f);
        ScriptedReader reader(c.steps, port);
        Drain drain(c.max);
        ASSERT_EQ(host::LinkChild(drain, Drain::bodySlot, &reader), host::LinkResult::Linked);
        ASSERT_EQ(host::LinkChild(drain, Drain::arrivalSlot, &port), host::LinkResult::Linked);
        EXPECT_EQ(drain.GetFloat(), c.answer) << c.label;
        EXPECT_EQ(reader.evaluations, c.evaluations) << c.label;
        EXPECT_EQ(port.GetFloat(), c.portAfter) << c.label;
        // Also covers the last evaluation, the one that brings nothing, because the reader records
        // the port before it looks at its script.
        for (float seen : reader.seenBefore) EXPECT_TRUE(std::isnan(seen)) << c.label << ": cleared before each evaluation";
    }
}

// With a handler, each datagram taken that holds something (the reader answered more than 0) is
// handed to it, and each is handled whole before the next is taken: what was deferred to the
// datagram's end runs between them.
TEST(DrainTest, AHandlerTakesEachDatagramThatHoldsSomethingAndEndsItBeforeTheNext) {
    host::ValueChannel port(0.0f);
    ScriptedReader reader({{16, true}, {0, true}, {-10040, true}, {28, true}}, port);
    std::vector<std::string> events;
    // A local struct cannot use the variables of the function around it, so this one and Handler
    // are given pointers, set before the drain runs.
    struct Ends : channelhost::DatagramEndWork {
        std::vector<std::string>* events;
        void AtDatagramEnd() noexcept override { events->push_back("end"); }
    } ends;
    ends.events = &events;
    struct Handler : A3d_Channel {
        std::vector<std::string>* events;
        host::ValueChannel* port;
        channelhost::DatagramEndWork* ends;
        void CallChannel() noexcept override {
            // Reads the sender's port during handling, so Drain must not clear it for the next
            // evaluation until the handler has returned. The cast to int keeps to_string from
            // adding decimals.
            events->push_back("handle " + std::to_string(static_cast<int>(port->GetFloat())));
            channelhost::DeferToDatagramEnd(*ends);
            channelhost::DeferToDatagramEnd(*ends);  // once per datagram, however often deferred
        }
    } handler;
    handler.events = &events;
    handler.port = &port;
    handler.ends = &ends;
    Drain drain;
    host::LinkChild(drain, Drain::bodySlot, &reader);
    host::LinkChild(drain, Drain::handlerSlot, &handler);
    host::LinkChild(drain, Drain::arrivalSlot, &port);
    EXPECT_EQ(drain.GetFloat(), 4.0f) << "every datagram taken, the empty and the dropped one too";
    // Of four datagrams, the first and the fourth answered more than 0 and were handled. The
    // second and third leave no "end" either, since nothing was deferred for them. "end" stands
    // before "handle 50004", so the deferred work ran before the next datagram was handled.
    EXPECT_EQ(events, (std::vector<std::string>{"handle 50001", "end", "handle 50004", "end"}));
}


TEST(DrainTest, OncePerFrameDrainsOnceAFrame) {
    // Ten answers are more than the six that two frames use at a bound of 3, so it is the bound
    // that stops the drain here, not the end of the script.
    Scripted child(std::vector<float>(10, 1.0f));
    Drain drain(3);
    host::LinkChild(drain, 0, &child);
    host::SetOncePerFrame(drain, true);
    host::AdvanceRenderCount();
    EXPECT_EQ(drain.GetFloat(), 3.0f);
    // Same frame: the stored answer comes back and the child is left alone, so the count below is
    // 3 and not 6.
    EXPECT_EQ(drain.GetFloat(), 3.0f);
    EXPECT_EQ(child.evaluations, 3);
    host::AdvanceRenderCount();
    EXPECT_EQ(drain.GetFloat(), 3.0f);
    EXPECT_EQ(child.evaluations, 6);
}

// The pattern has to cover the whole text: "/1/fader1" matches, but "/1/fader1/z" has a rest and
// does not. The bracket takes one character from 1 to 4. A missing child, a child without text and
// an empty text all answer 0.
TEST(MatchTest, AnswersOneWhenItsTextMatchesThePattern) {
    Match match("/1/fader[1-4]");
    host::TextChannel address;
    EXPECT_EQ(match.GetFloat(), 0.0f) << "no child";
    ASSERT_EQ(host::LinkChild(match, 0, &address), host::LinkResult::Linked);
    EXPECT_EQ(match.GetFloat(), 0.0f) << "no text";
    const std::pair<const char*, float> cases[] = {
        {"/1/fader1", 1.0f}, {"/1/fader4", 1.0f}, {"/1/fader5", 0.0f}, {"/1/fader1/z", 0.0f}, {"", 0.0f},
    };
    for (const auto& [text, expected] : cases) {
        address.SetText(text);
        EXPECT_EQ(match.GetFloat(), expected) << text;
        EXPECT_EQ(match.Aco_FloatChannel::GetFloat(), expected) << text;
    }
    host::ValueChannel value;
    Match other("/a");
    EXPECT_EQ(host::LinkChild(other, 0, &value), host::LinkResult::TypeNotAccepted);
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

// Each registry entry makes, from the fewest fields a file may give, a channel of the type it
// names, with the slots its entry links at; no two types share a GUID. The loader relies on
// nothing else of a type.
TEST(HostTypeRegistry, EachEntryMakesAChannelOfItsTypeWithTheSlotsItLinks) {
    // These types refuse an empty object, so each gets the smallest set of fields it accepts. A
    // new type with required fields needs an entry here; the others are made from "{}".
    const std::map<std::string, std::string> needed = {
        {"Texture", R"({"width": 2, "height": 3})"},
        {"Match", R"({"pattern": "/a"})"},
        {"Route", R"({"address": "a", "routes": [{"pattern": "/a", "then": "b"}]})"}};
    std::vector<GUID> guids;
    for (const channelhost::HostType& type : channelhost::HostTypes()) {
        SCOPED_TRACE(type.name);
        const std::string name = type.name;
        const channelhost::Json fields = channelhost::Json::parse(needed.count(name) ? needed.at(name) : "{}");
        std::vector<std::string> problems;
        channelhost::ProblemList list("g.json", problems);
        channelhost::FieldReader reader(fields, "channel", list);
        channelhost::Graph graph;
        CapturedTrace out;
        std::int64_t pixels = 0;
        channelhost::HostTypeInput input{name, reader, graph, out, pixels};
        std::unique_ptr<A3d_Channel> channel(type.make(input));
        // Ends the test at once if nothing was made, because the checks that follow use the
        // channel.
        ASSERT_TRUE(channel);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        const ChannelType made = channel->GetChannelType();
        EXPECT_STREQ(made.typeName, type.name);
        // Compares addresses, so the lookup must return the entry of the very table being walked,
        // not an equal copy.
        EXPECT_EQ(channelhost::FindHostType(name), &type);
        // Comparing with the GUIDs gathered so far covers each pair of types once by the end of
        // the loop.
        for (const GUID& g : guids) EXPECT_FALSE(g == made.typeGuid);
        guids.push_back(made.typeGuid);

        const std::int32_t slots = host::GetSlotCount(*channel);
        for (const channelhost::FieldSchema& f : type.fields) {
            // A negative slot means the field links no child, so there is no slot to check.
            if (f.slot >= 0) {
                EXPECT_LT(f.slot, slots) << f.name;
            }
        }
        if (channelhost::HasField(type.fields, "children")) {
            const channelhost::ChildRule& rule = type.children;
            EXPECT_GT(slots, 0);
            // When each child takes a slot of its own, the largest number of children allowed
            // cannot exceed the slots there are.
            if (rule.slotEach) {
                EXPECT_LE(rule.most, static_cast<std::size_t>(slots));
            }
            // A least of 0 together with a most of SIZE_MAX accepts any number of children, so
            // such a rule can do without a message.
            if (rule.least > 0 || rule.most < SIZE_MAX) {
                EXPECT_NE(rule.wrongCount, nullptr) << "a count the rule refuses needs its problem line";
            }
            // A type that evaluates its children is a value channel, evaluated in turn itself.
            if (rule.evaluates) {
                EXPECT_TRUE(A3d_As<Aco_FloatChannel>(channel.get()));
            }
        } else {
            EXPECT_EQ(slots, 0) << "a type without children has no slots";
        }
    }
}

}  // namespace
