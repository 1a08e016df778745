// Packetsmith: the message it builds from its children, the type tags it hands on, the kinds of
// child it refuses, and what a failed build leaves untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <osc/OscException.h>
#include <osc/OscOutboundPacketStream.h>

#include "osc/packetsmith.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"

using osc_testing::Bytes;
using osc_testing::Packet;
using testing_support::MakeChannel;
using testing_support::SinkCapture;

namespace {

// A Packetsmith with a Buffer, an address Text and a type-tag Text; arguments are added per test.
class PacketsmithTest : public ::testing::Test {
protected:
    // The argument slot stays empty, so a test that adds nothing builds a message of just an
    // address and an empty tag list.
    PacketsmithTest() {
        host::LinkChild(*smith, Packetsmith::bufferSlot, &buffer);
        host::LinkChild(*smith, Packetsmith::addressSlot, &address);
        host::LinkChild(*smith, Packetsmith::typeTagSlot, &typeTags);
    }

    // Creates a channel, links it as the next argument and keeps it in `arguments`. The returned
    // reference stays valid while the vector grows, because the vector moves the owning pointers
    // and not the channels; it ends with arguments.clear().
    template <typename Channel, typename... Args>
    Channel& Add(const char* name, Args&&... args) {
        auto channel = std::make_unique<Channel>(std::forward<Args>(args)...);
        channel->SetChannelName(name);
        Channel& ref = *channel;
        EXPECT_EQ(host::LinkResult::Linked, host::LinkChild(*smith, Packetsmith::argumentSlot, channel.get()));
        arguments.push_back(std::move(channel));
        return ref;
    }
    host::ValueChannel& Value(const char* name, float value) { return Add<host::ValueChannel>(name, value); }
    A3d_TextChannel& Text(const char* text) { return Add<host::TextChannel>("text", text); }

    // Runs one build. The capture is cleared first, so Debug() afterwards shows the lines of this
    // run alone. A null pattern leaves the address child linked but without text.
    float Run(const char* pattern = "/p") {
        address.SetText(pattern);
        capture.Clear();
        return smith->GetFloat();
    }
    Bytes Built() const { return osc_testing::Contents(buffer); }
    std::string Tags() const { return typeTags.GetText() ? typeTags.GetText() : "<none>"; }
    // The qualified call goes past Packetsmith's override and reads the stored value without
    // starting a build, so it can be used even while a build is running.
    float Stored() { return smith->Aco_FloatChannel::GetFloat(); }
    std::vector<std::string> Debug() const { return capture.Texts(SinkLevel::Debug); }

    // Declared before the channels and therefore destroyed after them.
    std::unique_ptr<Packetsmith> smith = MakeChannel<Packetsmith>();
    host::BufferChannel buffer;
    host::TextChannel address;
    host::TextChannel typeTags;
    std::vector<std::unique_ptr<A3d_Channel>> arguments;
    SinkCapture capture;
};

TEST_F(PacketsmithTest, MessageWithoutArguments) {
    // "/go" with its zero byte fills 4 bytes and the lone comma is padded to 4, giving 8.
    EXPECT_EQ(8.0f, Run("/go"));
    EXPECT_EQ(8.0f, Stored());
    EXPECT_EQ(osc_testing::FromHex("2F 67 6F 00 2C 00 00 00"), Built());
    EXPECT_EQ(",", Tags());
    EXPECT_TRUE(capture.Lines().empty());
    // The shorter address also takes 4 bytes; the bytes below show that nothing of "go" remains in
    // its padding.
    EXPECT_EQ(8.0f, Run("/"));
    EXPECT_EQ(osc_testing::FromHex("2F 00 00 00 2C 00 00 00"), Built());
}

// The first letter of a Value child's name chooses int32 or float32.
TEST_F(PacketsmithTest, ValueNamesChooseTheNumberType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The table fixes the conversion as well as the choice of type. Either case of the letter
    // selects int32. Fractions are dropped toward zero, so 2.7 gives 2 and -2.7 gives -2. Values
    // beyond the range stop at its ends, so 3e9 and infinity give INT32_MAX, and NaN gives 0.
    struct Case {
        std::string name;
        float value;
        Bytes expected;  // the argument's tag and bytes as a message "/n"
    } cases[] = {
        {"Index", 2.7f, Packet().String("/n").String(",i").Int32(2)},
        {"index", -2.7f, Packet().String("/n").String(",i").Int32(-2)},
        {"i", 7.0f, Packet().String("/n").String(",i").Int32(7)},
        {"speed", 2.7f, Packet().String("/n").String(",f").Float(2.7f)},
        {"", 2.7f, Packet().String("/n").String(",f").Float(2.7f)},
        {"x" + std::string(78, 'i'), 1.0f, Packet().String("/n").String(",f").Float(1.0f)},
        {"i" + std::string(78, 'x'), 1.0f, Packet().String("/n").String(",i").Int32(1)},
        // A name of 80 characters does not fit scratchText and counts as empty.
        {"i" + std::string(79, 'x'), 1.0f, Packet().String("/n").String(",f").Float(1.0f)},
        {"ibig", 3e9f, Packet().String("/n").String(",i").Int32(INT32_MAX)},
        {"ismall", -3e9f, Packet().String("/n").String(",i").Int32(INT32_MIN)},
        {"iedge", 2147483520.0f, Packet().String("/n").String(",i").Int32(2147483520)},
        {"i2^31", 2147483648.0f, Packet().String("/n").String(",i").Int32(INT32_MAX)},
        {"i-2^31", -2147483648.0f, Packet().String("/n").String(",i").Int32(INT32_MIN)},
        {"inf", inf, Packet().String("/n").String(",i").Int32(INT32_MAX)},
        {"i-inf", -inf, Packet().String("/n").String(",i").Int32(INT32_MIN)},
        {"inan", nan, Packet().String("/n").String(",i").Int32(0)},
    };
    for (const auto& c : cases) {
        // Destroying the previous channel has to take it out of the argument slot too: the length
        // expected below has room for one argument.
        arguments.clear();
        Value(c.name.c_str(), c.value);
        // 4 bytes each for the address, the tags and the number.
        EXPECT_EQ(12.0f, Run("/n")) << c.name;
        EXPECT_EQ(osc_testing::ToHex(c.expected), osc_testing::ToHex(Built())) << c.name;
    }
}

TEST_F(PacketsmithTest, VectorGivesThreeFloatsInOrder) {
    Add<host::VectorChannel>("v").SetVector({1, 2, 3});
    // Three tags with the comma and the zero byte need 5 bytes, padded to 8, so the total is 4 + 8
    // + 12.
    EXPECT_EQ(24.0f, Run("/v"));
    EXPECT_EQ(Bytes(Packet().String("/v").String(",fff").Float(1).Float(2).Float(3)), Built());
    EXPECT_EQ(",fff", Tags());
}

TEST_F(PacketsmithTest, TextWithoutTextIsAnEmptyString) {
    // Constructed without a text, unlike Text(""). The message still gets a string of four zero
    // bytes for it, and one debug line reports it while the build succeeds.
    Add<host::TextChannel>("none");
    Text("after");
    EXPECT_EQ(20.0f, Run("/t"));
    EXPECT_EQ(Bytes(Packet().String("/t").String(",ss").String("").String("after")), Built());
    EXPECT_EQ((std::vector<std::string>{Packetsmith::emptyTextArgumentText}), Debug());
}

TEST_F(PacketsmithTest, MixedArgumentsInLinkOrder) {
    Value("x", 1.5f);
    Text("hi");
    Value("i", 7.0f);
    // 4 for the address, 8 for the five bytes of tags and 4 for each of the three arguments; "hi"
    // fits into 4 with its zero byte.
    EXPECT_EQ(24.0f, Run("/m"));
    EXPECT_EQ(",fsi", Tags());
    EXPECT_EQ(Bytes(Packet().String("/m").String(",fsi").Float(1.5f).String("hi").Int32(7)), Built());
}

// Kinds that cannot be written are reported with their kind and leave no trace.
TEST_F(PacketsmithTest, UnsupportedKindsAreReportedAndSkipped) {
    const GUID otherGuid{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    Value("a", 1.0f);
    Add<host::MatrixChannel>("m");
    Add<host::BufferChannel>("b");
    Add<host::TextureChannel>("t");
    // These three differ just in their type record: one has the any type as its base, one as its
    // own type and one not at all. Each is refused, but the number reported differs.
    Add<osc_testing::TypedChannel>("anyBase", otherGuid, anyTypeGuid);
    Add<osc_testing::TypedChannel>("anyOwn", anyTypeGuid, otherGuid);
    Add<osc_testing::TypedChannel>("other", otherGuid, otherGuid);
    Value("b", 2.0f);
    // The two floats around the refused children are what remains: 4 + 4 + 8.
    EXPECT_EQ(16.0f, Run("/k"));
    EXPECT_EQ(16.0f, Stored());
    EXPECT_EQ(Bytes(Packet().String("/k").String(",ff").Float(1).Float(2)), Built());
    EXPECT_EQ(",ff", Tags());
    const std::string u = Packetsmith::unsupportedText;
    // One line per refused child, in link order, ending in the number for its kind. The texture
    // and the unrelated type share -11.
    EXPECT_EQ((std::vector<std::string>{u + "3", u + "5", u + "-11", u + "0", u + "88", u + "-11"}), Debug());
}

// An unsupported argument and a missing Buffer each make -1 the channel's value at once; what is
// evaluated or written after them in the same build sees it, and the build ends by storing the
// message length.
TEST_F(PacketsmithTest, UnsupportedArgumentAndMissingBufferStoreMinusOneUntilTheEnd) {
    std::vector<float> seen;
    // Runs in the middle of a build, when the argument is evaluated, and notes the value the
    // Packetsmith has stored at that moment.
    auto sees = [&] {
        seen.push_back(Stored());
        return 1.0f;
    };
    Add<osc_testing::ScriptedValue>("before", sees);
    Add<host::MatrixChannel>("m");
    Add<osc_testing::ScriptedValue>("after", sees);
    EXPECT_EQ(16.0f, Run("/u"));
    // "before" still sees the initial 0; the matrix then stores -1, which "after" sees.
    EXPECT_EQ((std::vector<float>{0.0f, -1.0f}), seen);
    EXPECT_EQ(16.0f, Stored());

    // The type-tag child is written after the Buffer was found missing.
    struct WatchingText : host::TextChannel {
        std::function<void()> watch;
        // Looks at the stored value before taking over the text. `watch` must be set before the
        // build, because calling an empty std::function throws and this override is noexcept.
        void SetText(const char* text) noexcept override {
            watch();
            host::TextChannel::SetText(text);
        }
    } watching;
    watching.watch = [&] { seen.push_back(Stored()); };
    host::ClearSlot(*smith, Packetsmith::bufferSlot);
    // Frees the slot of the fixture's own Text so that `watching` receives the tags instead.
    host::ClearSlot(*smith, Packetsmith::typeTagSlot);
    host::LinkChild(*smith, Packetsmith::typeTagSlot, &watching);
    seen.clear();
    EXPECT_EQ(16.0f, Run("/u"));
    // "before" sees the 16 left by the previous run. The matrix then stores -1, and both "after"
    // and the type-tag write see it.
    EXPECT_EQ((std::vector<float>{16.0f, -1.0f, -1.0f}), seen);
    EXPECT_EQ(16.0f, Stored());
}

TEST_F(PacketsmithTest, EveryValueArgumentIsEvaluatedOncePerBuild) {
    int evaluations = 0;
    // Returns its own call count, so the message shows which evaluation it was built from.
    auto& counted = Add<osc_testing::ScriptedValue>("count", [&] { return static_cast<float>(++evaluations); });
    (void)counted;
    Run("/e");
    Run("/e");
    EXPECT_EQ(2, evaluations);
    // The second build carries 2. A second evaluation within a build would raise the count and
    // could change this value.
    EXPECT_EQ(Bytes(Packet().String("/e").String(",f").Float(2)), Built());
}

// A Value argument may itself be a Packetsmith; its build uses the same process-wide texts.
TEST_F(PacketsmithTest, NestedPacketsmithDoesNotDisturbTheOuterMessage) {
    auto& inner = Add<Packetsmith>("nested");
    ChannelType type;
    frame::FillChannelType(type, Packetsmith::definition);
    // Add just constructs and names the channel. Argument kinds are decided by the type record, so
    // the inner Packetsmith needs its own before the outer build.
    inner.SetChannelInterfaceType(type);
    host::TextChannel innerAddress("/inner/longer/address");
    host::TextChannel innerTags;
    host::ValueChannel innerValue(5);
    innerValue.SetChannelName("ivalue");
    host::LinkChild(inner, Packetsmith::addressSlot, &innerAddress);
    host::LinkChild(inner, Packetsmith::argumentSlot, &innerValue);
    host::LinkChild(inner, Packetsmith::typeTagSlot, &innerTags);
    Text("s");
    // The inner build runs while the outer one is under way, with a longer address that would show
    // if it leaked out. It has no Buffer but still returns its length, 24 + 4 + 4 = 32, and the
    // name "nested" makes that a float argument. The outer message takes 8 + 4 + 4 + 4 = 20.
    EXPECT_EQ(20.0f, Run("/outer"));
    EXPECT_EQ(",i", std::string(innerTags.GetText()));
    EXPECT_EQ(",fs", Tags());
    EXPECT_EQ(Bytes(Packet().String("/outer").String(",fs").Float(32).String("s")), Built());
}

TEST_F(PacketsmithTest, AddressPatternFailuresWriteNothing) {
    const std::string tooLong = "/" + std::string(79, 'a');
    struct Case {
        const char* name;
        const char* pattern;  // null: the Text has no text
        std::string line;
    } cases[] = {
        {"no slash", "abc", Packetsmith::badAddressText},
        {"empty text", "", Packetsmith::badAddressText},
        {"80 characters", tooLong.c_str(), Packetsmith::badAddressText},
        {"no text", nullptr, Packetsmith::noAddressText},
    };
    // A valid argument, so that a refusal can come from the address alone.
    Value("v", 1);
    for (const auto& c : cases) {
        // Known contents are set anew for each case, so a build that wrote to either output before
        // refusing would be noticed.
        buffer.SetData("keep", 4);
        typeTags.SetText("kept");
        EXPECT_EQ(-1.0f, Run(c.pattern)) << c.name;
        EXPECT_EQ(-1.0f, Stored()) << c.name;
        EXPECT_EQ(std::vector<std::string>{c.line}, Debug()) << c.name;
        EXPECT_EQ(osc_testing::FromHex("6B 65 65 70"), Built()) << c.name;
        EXPECT_EQ("kept", Tags()) << c.name;
    }
    host::ClearSlot(*smith, Packetsmith::addressSlot);
    // Needed because GetFloat is called directly here and not through Run, which would clear the
    // capture.
    capture.Clear();
    EXPECT_EQ(-1.0f, smith->GetFloat());
    EXPECT_EQ((std::vector<std::string>{Packetsmith::noAddressChildText}), Debug());

    host::LinkChild(*smith, Packetsmith::addressSlot, &address);
    const std::string longest = "/" + std::string(78, 'a');
    // 79 characters are accepted, one fewer than the refused pattern: 80 bytes with the zero byte,
    // then 4 for the tags and 4 for the number.
    EXPECT_EQ(88.0f, Run(longest.c_str()));
}

TEST_F(PacketsmithTest, MissingBufferStillWritesTheTypeTags) {
    host::ClearSlot(*smith, Packetsmith::bufferSlot);
    Value("v", 1);
    // The length is returned although there is no Buffer to receive the bytes; the missing Buffer
    // shows in the debug line.
    EXPECT_EQ(12.0f, Run("/b"));
    EXPECT_EQ(12.0f, Stored());
    EXPECT_EQ(",f", Tags());
    EXPECT_EQ((std::vector<std::string>{Packetsmith::bufferMissingText}), Debug());
}

TEST_F(PacketsmithTest, TypeTagOutputHoldsAtMost28Tags) {
    for (int n = 0; n < 28; ++n) Value("v", static_cast<float>(n));
    // The comma, 28 tags and the zero byte make 30 bytes, padded to 32.
    EXPECT_EQ(4 + 32 + 28 * 4.0f, Run("/n"));
    EXPECT_EQ("," + std::string(28, 'f'), Tags());
    Value("v", 28);
    // With 29 tags the string takes 31 bytes and is still padded to 32, so the message grows by
    // just the new number. The limit of 28 belongs to the type-tag output and not to the message.
    EXPECT_EQ(4 + 32 + 29 * 4.0f, Run("/n"));
    EXPECT_EQ("", Tags());
    // The message itself is complete.
    Packet expected = Packet().String("/n").String("," + std::string(29, 'f'));
    for (int n = 0; n < 29; ++n) expected.Float(static_cast<float>(n));
    EXPECT_EQ(Bytes(expected), Built());
}

// 1536 bytes is the most a message may take; a larger one is not built at all.
TEST_F(PacketsmithTest, MessageLargerThan1536BytesWritesNothing) {
    auto& text = Text("");
    const std::string fits(1527, 'x');  // "/" 4 + ",s" 4 + 1528
    text.SetText(fits.c_str());
    EXPECT_EQ(1536.0f, Run("/"));
    EXPECT_EQ(Bytes(Packet().String("/").String(",s").String(fits)), Built());

    const Bytes before = Built();
    typeTags.SetText("kept");
    // One more character needs a second block of padding: 1528 and the zero byte round up to 1532,
    // for a total of 1540. The much longer text is refused in the same way.
    for (const std::string& tooLarge : {std::string(1528, 'x'), std::string(5000, 'y')}) {
        text.SetText(tooLarge.c_str());
        EXPECT_EQ(-1.0f, Run("/")) << tooLarge.size();
        EXPECT_EQ(-1.0f, Stored());
        EXPECT_EQ((std::vector<std::string>{Packetsmith::tooLargeText}), Debug());
        EXPECT_EQ(before, Built());
        EXPECT_EQ("kept", Tags());
    }
}

TEST_F(PacketsmithTest, ManyNumbersBeyond1536BytesWriteNothing) {
    // The numbers alone take 1600 bytes. The refusal is reported once, not for each argument that
    // does not fit.
    for (int n = 0; n < 400; ++n) Value("v", 1.0f);
    buffer.SetData("keep", 4);
    EXPECT_EQ(-1.0f, Run("/many"));
    EXPECT_EQ(osc_testing::FromHex("6B 65 65 70"), Built());
    EXPECT_EQ((std::vector<std::string>{Packetsmith::tooLargeText}), Debug());
}

// Whether oscpack's own stream fits this message into 1536 bytes.
bool StreamFits(const std::string& pattern, int floats, int vectors, const std::string& text) {
    char bytes[1536];
    osc::OutboundPacketStream stream(bytes, sizeof bytes);
    try {
        stream << osc::BeginMessage(pattern.c_str());
        for (int n = 0; n < floats; ++n) stream << 1.0f;
        for (int n = 0; n < vectors * 3; ++n) stream << 1.0f;
        if (!text.empty()) stream << text.c_str();
        stream << osc::EndMessage;
        return true;
    } catch (const osc::OutOfBufferMemoryException&) {
        return false;
    }
}

// Near the limit, Packetsmith builds exactly the messages oscpack's stream can hold: the type
// tag string's padding as well as the arguments count.
TEST_F(PacketsmithTest, BuildsExactlyWhatFits1536Bytes) {
    // A `textLength` of 0 means that no Text is linked, which differs in size from linking an
    // empty one.
    struct Shape {
        std::string pattern;
        int floats, vectors;
        std::size_t textLength;
    };
    std::vector<Shape> shapes;
    // With "/ab", 306 floats take 4 + 308 + 1224 = 1536 bytes and just fit; one more needs 4 + 312
    // + 1228 = 1544. With "/vec", 101 vectors take 1528 bytes and 102 take 1540.
    for (int floats = 300; floats < 320; ++floats) shapes.push_back({"/ab", floats, 0, 0});
    for (int vectors = 95; vectors < 110; ++vectors) shapes.push_back({"/vec", 0, vectors, 0});
    for (std::size_t length = 1480; length < 1500; ++length) shapes.push_back({"/t", 5, 0, length});
    int built = 0, refused = 0;
    for (const Shape& s : shapes) {
        arguments.clear();
        for (int n = 0; n < s.floats; ++n) Value("f", 1.0f);
        for (int n = 0; n < s.vectors; ++n) Add<host::VectorChannel>("v").SetVector({1, 1, 1});
        const std::string text(s.textLength, 't');
        if (s.textLength) Text(text.c_str());
        const bool fits = StreamFits(s.pattern, s.floats, s.vectors, text);
        const float status = Run(s.pattern.c_str());
        // A built message has a positive length and a refused one gives -1, so the sign is
        // compared with oscpack's answer.
        EXPECT_EQ(fits, status > 0) << s.pattern << " " << s.floats << " " << s.vectors << " " << s.textLength;
        if (fits) {
            EXPECT_LE(status, 1536.0f);
        } else {
            EXPECT_EQ((std::vector<std::string>{Packetsmith::tooLargeText}), Debug());
        }
        (fits ? built : refused)++;
    }
    // The shapes straddle the limit.
    EXPECT_GT(built, 5);
    EXPECT_GT(refused, 5);
}

}  // namespace
