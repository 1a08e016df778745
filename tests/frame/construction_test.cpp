// Construction, copying, destruction and persistence of the seven channels as the host drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "frame/plugin_frame.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/file_io.h"
#include "host/lists.h"
#include "osc/packetsmith.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"
#include "texture/dotdabber.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

using testing_support::MakeChannel;
using testing_support::SinkCapture;

namespace {

// Each test runs in a process of its own, so every library's count starts at 0 here.

template <typename Channel>
void ExpectBanner(const SinkCapture& capture, const char* name) {
    // Only Info lines are taken, so Debug lines written between them, such as the instance line,
    // don't shift the indexes used below.
    std::vector<std::string> info = capture.Texts(SinkLevel::Info);
    // On failure ASSERT_GE leaves this helper before info[0] to info[2] are read. It returns from
    // the helper alone, and the calling test carries on.
    ASSERT_GE(info.size(), 3u) << name;
    EXPECT_EQ(" ", info[0]);
    EXPECT_EQ(std::string("Plug-in ") + name, info[1]);
    // The author line ends with the build date in the compiler's form, e.g. "Jun  5 2011".
    EXPECT_TRUE(std::regex_search(info[2], std::regex(" [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}$"))) << info[2];
    // A find result of 0 means the line begins with the author text. The pattern above is anchored
    // only at the line's end, so whatever stands between author and date goes unchecked.
    EXPECT_EQ(0, info[2].find(frame::authorLine));
}

TEST(Construction, ValueChannelsWriteTheBannerThenTheirInstanceLine) {
    SinkCapture capture;
    {
        // The inner block destroys both channels before any line is read. The exact comparison of
        // Debug lines below therefore also shows that Argsifter adds none when it is destroyed.
        Argsifter first;
        Argsifter second;
        EXPECT_EQ(1, first.InstanceNumber());
        EXPECT_EQ(2, second.InstanceNumber());
    }
    // The helper reads the first three Info lines, so this is the banner of `first`; the lines of
    // `second` come after it.
    ExpectBanner<Argsifter>(capture, "Argsifter");
    std::vector<std::string> debug = capture.Texts(SinkLevel::Debug);
    EXPECT_EQ((std::vector<std::string>{"instance= 1", "instance= 2"}), debug);
    EXPECT_FALSE(capture.Contains("vebose TRUE"));
}

TEST(Construction, EveryValueChannelWritesItsBannerAndPacketsmithHasNoCount) {
    SinkCapture capture;
    Packetsmith smith;
    ExpectBanner<Packetsmith>(capture, "Packetsmith");
    // With no Debug line at all there is no instance line either, which is how this test sees that
    // Packetsmith doesn't count.
    EXPECT_TRUE(capture.Texts(SinkLevel::Debug).empty());
    struct Case {
        const char* name;
        // Builds one channel and destroys it at once. Wrapping that in a function lets channels of
        // unrelated types share one loop.
        std::function<void()> make;
    };
    for (const Case& c : std::vector<Case>{{"Harkport", [] { Harkport h; }},
                                           {"Portcatch", [] { Portcatch p; }},
                                           {"Portfling", [] { Portfling p; }},
                                           {"Bundlesieve", [] { Bundlesieve b; }}}) {
        // Without this the helper would find the previous channel's banner at indexes 0 to 2.
        capture.Clear();
        c.make();
        // The helper's body makes no use of its template argument, so void will do here, where the
        // channel's type is known only inside the lambda.
        ExpectBanner<void>(capture, c.name);
        // Each type has a count of its own: all four report 1 although other channels were built
        // before them in the same process.
        EXPECT_TRUE(capture.Contains("instance= 1")) << c.name;
    }
}

TEST(Construction, VerboseLinesAppearOnlyWhenTheSwitchIsOn) {
    SinkCapture capture;
    { Harkport quiet; }
    EXPECT_FALSE(capture.Contains("vebose TRUE"));
    EXPECT_FALSE(capture.Contains("Harkport constructor end ..."));
    capture.Clear();
    // The switch is static, so it is set before the channel exists and is already on when the
    // constructor runs.
    Harkport::verbose = true;
    { Harkport loud; }
    // The switch outlives the channel; left on, it would apply to any Harkport built later in this
    // process.
    Harkport::verbose = false;
    std::vector<std::string> debug = capture.Texts(SinkLevel::Debug);
    // Gives the index of the first line equal to t, or debug.size() if there is none. A missing
    // instance line thus still fails below, because size() is not less than the index of the
    // constructor's end line.
    auto at = [&](const std::string& t) { return std::find(debug.begin(), debug.end(), t) - debug.begin(); };
    ASSERT_TRUE(capture.Contains("vebose TRUE"));
    ASSERT_TRUE(capture.Contains("Harkport constructor end ..."));
    // Order: verbose line, instance line, constructor end.
    EXPECT_LT(at("vebose TRUE"), at("instance= 1"));
    EXPECT_LT(at("instance= 1"), at("Harkport constructor end ..."));
}

// Harkport's count goes down on destruction. Two constructions make it 2, destroying `first` makes
// it 1, and the next one gets 2 again, the number that `second` still carries. So a Harkport
// number doesn't identify one living instance.
TEST(Construction, HarkportGivesANumberAgainAfterADestruction) {
    SinkCapture capture;
    auto first = std::make_unique<Harkport>();
    auto second = std::make_unique<Harkport>();
    EXPECT_EQ(2, second->InstanceNumber());
    first.reset();
    EXPECT_TRUE(capture.Contains("Harkport: destructor call ..."));
    Harkport third;
    EXPECT_EQ(2, third.InstanceNumber());
}

// Builds two channels, destroys the first and builds a third. The third gets 3, as the count is of
// constructions alone; a count that went down as Harkport's does would give 2. The expected 3
// needs the type's count to be 0 on entry, so this can run only once per type in a process.
template <typename Channel>
void ExpectNumbersNeverReused() {
    SinkCapture capture;
    auto first = std::make_unique<Channel>();
    auto second = std::make_unique<Channel>();
    first.reset();
    Channel third;
    EXPECT_EQ(3, third.InstanceNumber());
}

// The four calls share one process but not one count, so each type starts from 0 and their order
// doesn't matter.
TEST(Construction, OtherCountingChannelsNeverReuseANumber) {
    ExpectNumbersNeverReused<Portcatch>();
    ExpectNumbersNeverReused<Portfling>();
    ExpectNumbersNeverReused<Argsifter>();
    ExpectNumbersNeverReused<Bundlesieve>();
}

TEST(Construction, DestructorLinesOfTheUdpChannels) {
    SinkCapture capture;
    { Portcatch p; }
    { Portfling p; }
    EXPECT_TRUE(capture.Contains("Portcatch: destructor call ..."));
    EXPECT_TRUE(capture.Contains("Portfling: destructor call ..."));
}

TEST(Construction, DotdabberWritesItsOpeningLinesToDebugAndDefinesSlots) {
    SinkCapture capture;
    Dotdabber dab;
    std::vector<std::string> debug = capture.Texts(SinkLevel::Debug);
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(3u, debug.size());
    EXPECT_EQ(" ", debug[0]);
    EXPECT_NE(std::string::npos, debug[1].find("Dotdabber"));
    // A last match at size minus 8 means that these eight characters are the very end of the line.
    EXPECT_EQ(debug[1].size() - 8, debug[1].rfind("20110530"));
    EXPECT_EQ("optimal for small maps and for loops", debug[2]);
    EXPECT_TRUE(capture.Texts(SinkLevel::Info).empty());
    EXPECT_STREQ("Dotdabber", dab.GetChannelName());
    EXPECT_EQ(7, host::GetSlotCount(dab));
}

// The numbers run as follows: `original` is 1, `copy` takes over 1 without being counted,
// `assigned` is built as 2 and then overwritten with 1, and `next` gets 3. Two channels or more
// may therefore carry the same number after copying.
TEST(Copying, CopiesCarryTheNumberAndWriteNothing) {
    SinkCapture capture;
    Bundlesieve original;
    capture.Clear();
    Bundlesieve copy(original);
    Bundlesieve assigned;
    // Taken after `assigned` has written its own construction lines, so the comparison below
    // covers the assignment alone.
    std::size_t linesBeforeAssignment = capture.Lines().size();
    Bundlesieve& result = (assigned = original);
    EXPECT_EQ(&assigned, &result);
    EXPECT_EQ(capture.Lines().size(), linesBeforeAssignment);
    EXPECT_EQ(1, copy.InstanceNumber());
    // It was built as number 2; the assignment replaced that with the original's number.
    EXPECT_EQ(1, assigned.InstanceNumber());
    EXPECT_STREQ("Bundlesieve", copy.GetChannelName());
    EXPECT_EQ(5, host::GetSlotCount(copy));
    // Only the construction of `assigned` counted.
    EXPECT_EQ(2, Bundlesieve::instanceCount);
    Bundlesieve next;
    EXPECT_EQ(3, next.InstanceNumber());
}

// Gives each test a scratch file of its own and the steps to save a channel to it, load one from
// it, and read or replace its raw bytes. The last two let a test damage a valid file in a chosen
// place.
class Persistence : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the file name, so tests of one run that go on at the same
        // time in separate processes don't write to the same file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("channel-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".a3d"))
                    .string();
    }
    // The result is ignored, since a test may have removed the file itself or never have written
    // it.
    void TearDown() override { std::remove(path_.c_str()); }

    // Close stands on the left of && so that it runs even when SaveChannel failed. The file has to
    // be finished before Load or Bytes opens it, and a failure of either step makes the result
    // false.
    template <typename Channel>
    bool Save(Channel& channel) {
        host::FileSaver saver(path_.c_str());
        bool saved = channel.SaveChannel(saver);
        return saver.Close() && saved;
    }
    // Opens the file anew on each call, so every load starts at the first byte. A file that can't
    // be opened isn't checked for here; it has to come out as false from LoadChannel.
    template <typename Channel>
    bool Load(Channel& channel) {
        host::FileLoader loader(path_.c_str());
        host::ChannelGroup group;
        return channel.LoadChannel(loader, &group);
    }
    // A file that can't be opened gives an empty vector, not an error.
    std::vector<char> Bytes() {
        std::ifstream in(path_, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole content; without trunc semantics a shorter text could leave old bytes
    // behind it. The stream closes on return, so the bytes are in place for the next Load.
    void Write(const std::vector<char>& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    SinkCapture capture_;
    std::string path_;
};

TEST_F(Persistence, NameRoundTripsAndOwnFieldsStayAsConstructed) {
    auto saved = MakeChannel<Argsifter>();
    saved->SetChannelName("decoder of the left hand");
    ASSERT_TRUE(Save(*saved));
    auto loaded = MakeChannel<Argsifter>();
    ASSERT_TRUE(Load(*loaded));
    EXPECT_STREQ("decoder of the left hand", loaded->GetChannelName());
    // `saved` was number 1 and `loaded` number 2. A number read back from the file would show here
    // as 1.
    EXPECT_EQ(2, loaded->InstanceNumber());
}

TEST_F(Persistence, DotdabberSaysItIsSaved) {
    auto dab = MakeChannel<Dotdabber>();
    capture_.Clear();
    ASSERT_TRUE(Save(*dab));
    EXPECT_EQ((std::vector<std::string>{"Dotdabber: SaveChannel called"}), capture_.Texts(SinkLevel::Debug));
}

TEST_F(Persistence, TruncatedForeignOrOtherTypeFilesAreRefused) {
    auto saved = MakeChannel<Portcatch>();
    ASSERT_TRUE(Save(*saved));
    // Kept in memory, because the cases below overwrite the file again and again and all start
    // from these valid bytes.
    std::vector<char> whole = Bytes();
    // Saved by another type.
    auto other = MakeChannel<Argsifter>();
    EXPECT_FALSE(Load(*other));
    // A refused load must leave the channel's name as it was, not half replaced.
    EXPECT_STREQ("Argsifter", other->GetChannelName());
    // Every truncation.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // Lengths run from 0 to one byte short of the whole, the one length that would load.
        Write(std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        // A new target each time, so a name changed by one length couldn't hide behind or spoil
        // the next.
        auto target = MakeChannel<Portcatch>();
        EXPECT_FALSE(Load(*target)) << "length " << length;
        EXPECT_STREQ("Portcatch", target->GetChannelName());
    }
    // Not a host file at all, and a chunk that claims more than the file holds.
    Write(std::vector<char>{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0});
    auto target = MakeChannel<Portcatch>();
    EXPECT_FALSE(Load(*target));
    // Starts again from the valid file and changes one byte, so that nothing else in it can be the
    // cause of the refusal.
    std::vector<char> lying = whole;
    lying[12] = '\x7f';  // the chunk's byte count
    Write(lying);
    EXPECT_FALSE(Load(*target));
    // A file that cannot be opened.
    std::remove(path_.c_str());
    EXPECT_FALSE(Load(*target));
}

}  // namespace
