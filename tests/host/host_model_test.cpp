// The host model that plug-ins rely on: the child list, slot type checks, unlinking when a channel
// goes, the data channels, the sinks' line format and the once-per-frame guard.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/guid_text.h"
#include "tests/support/sink_capture.h"

using testing_support::SinkCapture;

namespace {

// A channel with slots like a decoder's: ordinary, ordinary, repeating, repeating, ordinary.
class SlottedChannel : public Aco_FloatChannel {
public:
    // Ordinary slots give their own number as the child index, repeating ones -1. The tests below
    // use these slot numbers directly, so the order is fixed.
    SlottedChannel() {
        Define(0, bufferTypeGuid, 0);
        Define(1, textTypeGuid, 1);
        Define(2, textTypeGuid, -1);
        Define(3, valueTypeGuid, -1);
        Define(4, anyTypeGuid, 4);
    }

private:
    // Sets only the type and the child index; the other fields keep the record's defaults. The
    // base type is not set either, as the child's types are what is checked against the slot.
    void Define(int slot, const GUID& type, int childIndex) {
        ChildCreation record;
        record.childType.typeGuid = type;
        record.childIndex = childIndex;
        SetChildCreateType(record, slot);
    }
};

TEST(ChildList, OrdinarySlotsTakeOnePositionRepeatingSlotsOnePerChild) {
    SlottedChannel parent;
    host::BufferChannel buffer;
    host::TextChannel address, s0, s1;
    host::ValueChannel v0;
    host::VectorChannel tree;
    // Empty: the three ordinary slots, nothing for the repeating ones.
    EXPECT_EQ(3, parent.GetChildCount());
    // Position 0 belongs to slot 0 and is merely empty, yet the answer is the same null as for a
    // position that doesn't exist. Only GetChildCount tells the two apart.
    EXPECT_EQ(nullptr, parent.GetChild(0));

    ASSERT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 0, &buffer));
    ASSERT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 2, &s0));
    ASSERT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 2, &s1));
    ASSERT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 3, &v0));
    ASSERT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 4, &tree));
    // [buffer, (slot 1 empty), s0, s1, v0, tree]
    std::vector<A3d_Channel*> expected{&buffer, nullptr, &s0, &s1, &v0, &tree};
    // Three ordinary slots count whether filled or not, two children in slot 2 and one in slot 3
    // make 6. `tree` thus sits at position 5 although its slot is 4.
    ASSERT_EQ(6, parent.GetChildCount());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[static_cast<std::size_t>(i)], parent.GetChild(i)) << i;
    EXPECT_EQ(nullptr, parent.GetChild(6));
    EXPECT_EQ(nullptr, parent.GetChild(-1));
    // Asks by slot and place within the slot, so the answer doesn't shift when other slots gain or
    // lose children, as positions in GetChild do.
    EXPECT_EQ(&s1, parent.GetChildFromLinkPosition(2, 1));
    EXPECT_EQ(nullptr, parent.GetChildFromLinkPosition(2, 2));
    EXPECT_EQ(&tree, parent.GetChildFromLinkPosition(4, 0));
    EXPECT_EQ(nullptr, parent.GetChildFromLinkPosition(9, 0));

    ASSERT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 1, &address));
    // Slot 1 had its place while empty, so filling it moves none of the children after it.
    EXPECT_EQ(&address, parent.GetChild(1));
    host::ClearSlot(parent, 2);
    // With slot 2 empty its two positions are gone, and `v0` moves from position 4 to 2, right
    // behind `address`.
    EXPECT_EQ(&v0, parent.GetChild(2));
}

TEST(ChildList, SlotsAcceptTheirTypeByTypeOrBaseTypeAndAnyTypeAcceptsAll) {
    SlottedChannel parent;
    host::TextChannel text;
    host::ValueChannel value;
    SlottedChannel valueLikePlugin;  // a value channel of another type, offering the Value interface
    ChannelType pluginType;
    // An arbitrary type that no slot asks for, so only the base type can get this channel
    // accepted.
    pluginType.typeGuid = GUID{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    pluginType.baseTypeGuid = valueTypeGuid;
    valueLikePlugin.SetChannelInterfaceType(pluginType);

    // Slot 0 takes buffers only, and a refused child isn't linked: slot 0 stays empty.
    EXPECT_EQ(host::LinkResult::TypeNotAccepted, host::LinkChild(parent, 0, &text));
    EXPECT_EQ(host::LinkResult::TypeNotAccepted, host::LinkChild(parent, 3, &text));
    EXPECT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 3, &value));
    // The second child in slot 3: a repeating slot is never occupied, while the ordinary slot 4
    // below refuses its second child even though the type would fit.
    EXPECT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 3, &valueLikePlugin));
    EXPECT_EQ(host::LinkResult::Linked, host::LinkChild(parent, 4, &text));
    EXPECT_EQ(host::LinkResult::SlotOccupied, host::LinkChild(parent, 4, &value));
    // The slots are 0 to 4, so 5 is the first number that doesn't exist.
    EXPECT_EQ(host::LinkResult::NoSuchSlot, host::LinkChild(parent, 5, &value));
    EXPECT_EQ(host::LinkResult::NullChild, host::LinkChild(parent, 1, nullptr));
}

TEST(ChildList, AChannelThatGoesIsUnlinkedFromBothSides) {
    auto parent = std::make_unique<SlottedChannel>();
    auto child = std::make_unique<host::TextChannel>();
    auto other = std::make_unique<host::TextChannel>();
    host::LinkChild(*parent, 1, child.get());
    host::LinkChild(*parent, 2, other.get());
    // The same child is now linked twice, in slot 1 and as the second in slot 2. Its destruction
    // has to undo both links.
    host::LinkChild(*parent, 2, child.get());
    child.reset();
    EXPECT_EQ(nullptr, parent->GetChild(1));
    // The repeating slot closes up behind the lost child, and the one that remains keeps place 0.
    EXPECT_EQ(other.get(), parent->GetChildFromLinkPosition(2, 0));
    EXPECT_EQ(nullptr, parent->GetChildFromLinkPosition(2, 1));
    // A copy is linked to the same children, and may outlive the original or not.
    auto copy = std::make_unique<SlottedChannel>(*parent);
    EXPECT_EQ(other.get(), copy->GetChildFromLinkPosition(2, 0));
    // The parent goes first and may take only its own links along. `other` must still know of the
    // copy, or the copy would keep a dangling pointer once `other` is destroyed.
    parent.reset();
    other.reset();
    EXPECT_EQ(nullptr, copy->GetChildFromLinkPosition(2, 0));
}

TEST(DataChannels, ChecketCastsGiveNullForOtherKinds) {
    host::TextChannel text;
    host::ValueChannel value(2.5f);
    EXPECT_EQ(&text, A3d_As<A3d_TextChannel>(&text));
    // Another kind of channel gives null instead of a pointer of the wrong type, and a null
    // pointer passes through as null, so callers need one check for both.
    EXPECT_EQ(nullptr, A3d_As<A3d_BufferChannel>(&text));
    EXPECT_EQ(nullptr, A3d_As<Aco_FloatChannel>(&text));
    EXPECT_EQ(nullptr, A3d_As<A3d_TextChannel>(nullptr));
    ASSERT_EQ(&value, A3d_As<Aco_FloatChannel>(&value));
    EXPECT_EQ(2.5f, A3d_As<Aco_FloatChannel>(&value)->GetFloat());
    EXPECT_STREQ("Value", value.GetChannelType().typeName);
    EXPECT_EQ(textTypeGuid, text.GetChannelType().typeGuid);
}

TEST(DataChannels, TextTimeStampChangesWithEveryChangeOfTheText) {
    host::TextChannel text;
    // No text at all is null and differs from an empty text; going from one to the other counts as
    // a change and gives a new stamp.
    EXPECT_EQ(nullptr, text.GetText());
    std::uint32_t stamp = text.GetTimeStamp();
    // The stamp is never 0 here even before a text is set, which leaves 0 free for a reader to
    // mean that nothing has been seen yet.
    EXPECT_NE(0u, stamp);
    text.SetText("");
    EXPECT_STREQ("", text.GetText());
    EXPECT_NE(stamp, text.GetTimeStamp());
    stamp = text.GetTimeStamp();
    text.SetText("");
    EXPECT_EQ(stamp, text.GetTimeStamp()) << "the same text again is no change";
    text.SetText("10.0.0.2");
    EXPECT_NE(stamp, text.GetTimeStamp());
    stamp = text.GetTimeStamp();
    text.SetText(nullptr);
    EXPECT_EQ(nullptr, text.GetText());
    EXPECT_NE(stamp, text.GetTimeStamp());
    // Two texts never share a stamp.
    host::TextChannel another("10.0.0.2");
    // Each channel has a stamp of its own even for equal texts, so a reader that remembers only
    // the stamp also notices when a different channel is linked.
    EXPECT_NE(text.GetTimeStamp(), another.GetTimeStamp());
    // A text that lies inside the channel's own storage.
    another.SetText(another.GetText() + 3);
    EXPECT_STREQ("0.0.2", another.GetText());
}

// The equal-text check compares short texts in line and long ones apart; a change at any
// position, or in the length alone, must count as a change on either side of that boundary.
TEST(DataChannels, TextChangeIsSeenAtEveryPositionAndLength) {
    const std::string base = "/synth/voice/3/params/gain/left/upper/x";  // 39 characters
    struct Case {
        std::string held;
        std::string next;
        bool changes;
    };
    std::vector<Case> cases;
    // For each length the cases are the same text, one character more, one less, and a change at
    // each position. A held "/s" gives "/s", "/sx", "/", "#s" and "/#", of which only the first is
    // no change.
    for (std::size_t length : {0u, 1u, 2u, 16u, 31u, 32u, 33u, 39u}) {
        const std::string held = base.substr(0, length);
        cases.push_back({held, held, false});
        cases.push_back({held, held + "x", true});
        if (length > 0) {
            cases.push_back({held, held.substr(0, length - 1), true});
            for (std::size_t at = 0; at < length; ++at) {
                std::string other = held;
                // '#' doesn't occur in the base text, so this always makes a real difference.
                other[at] = '#';
                cases.push_back({held, other, true});
            }
        }
    }
    for (const Case& c : cases) {
        // A new channel per case, so each comparison is with the text in `held` and not with what
        // the case before left.
        host::TextChannel text(c.held.c_str());
        const std::uint32_t stamp = text.GetTimeStamp();
        text.SetText(c.next.c_str());
        EXPECT_EQ(c.changes, stamp != text.GetTimeStamp()) << '"' << c.held << "\" then \"" << c.next << '"';
        EXPECT_EQ(c.next, text.GetText());
    }
}

// The text the host is handed may begin at any byte of a word and end anywhere, the last byte of
// a page before an unmapped one included: the comparison with the held text still reads only
// what it may, and tells every change.
TEST(DataChannels, TextComparisonHoldsAtEveryAlignmentAndAtThePagesEnd) {
    const std::string base = "/synth/voice/3/params/gain";
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 26u}) {
            const std::string held = base.substr(0, length);
            // The largest case needs 7 + 26 + 1 characters and a zero, 35 bytes. The array is
            // zeroed on each pass, which supplies the closing zero when an 'x' is written over the
            // old one.
            alignas(8) char area[64] = {};
            std::memcpy(area + offset, held.c_str(), held.size() + 1);
            host::TextChannel text(held.c_str());
            std::uint32_t stamp = text.GetTimeStamp();
            text.SetText(area + offset);
            EXPECT_EQ(stamp, text.GetTimeStamp()) << offset << " " << held;
            // The same text with one more character, and with its last one changed.
            area[offset + held.size()] = 'x';
            text.SetText(area + offset);
            EXPECT_NE(stamp, text.GetTimeStamp()) << offset << " " << held;
            EXPECT_EQ(held + "x", text.GetText());
            if (!held.empty()) {
                // The first channel now holds the longer text, so a change of the last character
                // alone needs a channel that still holds the original.
                host::TextChannel other(held.c_str());
                stamp = other.GetTimeStamp();
                // Copies the closing zero too, which takes the 'x' away again; the length is then
                // equal and only the last character differs.
                std::memcpy(area + offset, held.c_str(), held.size() + 1);
                area[offset + held.size() - 1] = '#';
                other.SetText(area + offset);
                EXPECT_NE(stamp, other.GetTimeStamp()) << offset << " " << held;
            }
        }
    }
#if !defined(_WIN32)
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Any read beyond the first page now faults at once, so a comparison that takes whole words
    // past the closing zero ends the test program instead of going unnoticed.
    ASSERT_EQ(mprotect(static_cast<char*>(mapped) + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    for (std::size_t length : {0u, 1u, 5u, 8u, 13u}) {
        char* end = static_cast<char*>(mapped) + page;
        // For length 5 the text starts 6 bytes before the page's end, and its zero takes the last
        // byte.
        char* at = end - length - 1;
        // Copies the characters without a zero, as the base text goes on at this point; the line
        // below ends it by hand.
        std::memcpy(at, base.c_str(), length);
        at[length] = '\0';
        // Holds an equal text, so the comparison can't stop early at a difference and has to go
        // all the way to the zero.
        host::TextChannel text(base.substr(0, length).c_str());
        const std::uint32_t stamp = text.GetTimeStamp();
        text.SetText(at);  // its zero is the page's last byte
        EXPECT_EQ(stamp, text.GetTimeStamp()) << length;
    }
    munmap(mapped, static_cast<std::size_t>(2 * page));
#endif
}

TEST(DataChannels, BufferCopiesAtOnceAndAcceptsItsOwnBytes) {
    host::BufferChannel buffer;
    EXPECT_EQ(0, buffer.GetSize());
    // An empty buffer still gives a usable pointer, so the size and not the pointer tells whether
    // there is data.
    EXPECT_NE(nullptr, buffer.GetData());
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
    buffer.SetData(bytes.data(), 5);
    // Changes the source after the call; the buffer still has 1, so it keeps bytes of its own and
    // the caller may reuse its memory.
    bytes[0] = 9;
    EXPECT_EQ(5, buffer.GetSize());
    EXPECT_EQ(1, buffer.GetData()[0]);
    // The source lies inside the storage about to be replaced. From 1 2 3 4 5 the three bytes
    // after the first must arrive as 2 3 4, whatever the overlap.
    buffer.SetData(buffer.GetData() + 1, 3);
    EXPECT_EQ(3, buffer.GetSize());
    EXPECT_EQ((std::vector<std::uint8_t>{2, 3, 4}), std::vector<std::uint8_t>(buffer.GetData(), buffer.GetData() + 3));
    // A negative size empties the buffer, and so does a null pointer below, even with a positive
    // size.
    buffer.SetData(bytes.data(), -1);
    EXPECT_EQ(0, buffer.GetSize());
    buffer.SetData(nullptr, 4);
    EXPECT_EQ(0, buffer.GetSize());
}

TEST(Sinks, LinesAreTheTextFollowedByItsSecondPart) {
    SinkCapture capture;
    host::ValueChannel channel;
    channel.debugSink("Harkport: bind failed: ", -10048);
    // Floats are written in their short form: -3.0f gives -3 without decimals, and 0.1f below
    // gives 0.1 and not the longer value that the float really holds.
    channel.debugSink("Bundlesieve: abort initiated bySifter ", -3.0f);
    channel.infoSink("Portfling: remote IP:   ", "10.0.0.2");
    channel.warningSink("Argsifter: Value data loss, provide sufficient # children");
    channel.debugSink("x= ", 0.1f);
    // The magnitude of this value doesn't fit an int, so a conversion that negated it first would
    // overflow.
    channel.debugSink("n= ", INT32_MIN);
    std::vector<testing_support::CapturedLine> expected{
        {SinkLevel::Debug, "Harkport: bind failed: -10048"},
        {SinkLevel::Debug, "Bundlesieve: abort initiated bySifter -3"},
        {SinkLevel::Info, "Portfling: remote IP:   10.0.0.2"},
        {SinkLevel::Warning, "Argsifter: Value data loss, provide sufficient # children"},
        {SinkLevel::Debug, "x= 0.1"},
        {SinkLevel::Debug, "n= -2147483648"},
    };
    EXPECT_EQ(expected, capture.Lines());
}

TEST(RenderCount, OncePerFrameRefusesTheSecondCallInAFrame) {
    host::ValueChannel channel;
    EXPECT_TRUE(channel.CheckRenderCount());
    EXPECT_TRUE(channel.CheckRenderCount()) << "without the setting every call passes";
    host::SetOncePerFrame(channel, true);
    // Passes although two calls were already made in this frame: calls from before the setting was
    // switched on don't use up the frame's one call.
    EXPECT_TRUE(channel.CheckRenderCount());
    EXPECT_FALSE(channel.CheckRenderCount());
    // A refused call doesn't carry over; the next frame again lets exactly one call pass.
    host::AdvanceRenderCount();
    EXPECT_TRUE(channel.CheckRenderCount());
    EXPECT_FALSE(channel.CheckRenderCount());
}

TEST(Guids, RegistryFormRoundTrips) {
    char text[37];
    host::FormatGuid(valueTypeGuid, text);
    EXPECT_STREQ("BE69CCC4-CFC1-4362-AC81-767D199BBFC3", text);
    GUID parsed{};
    // Reading is more lenient than writing: braces and lower case are accepted here, while
    // FormatGuid writes upper case without braces.
    ASSERT_TRUE(host::ParseGuid("{be69ccc4-cfc1-4362-ac81-767d199bbfc3}", parsed));
    EXPECT_EQ(valueTypeGuid, parsed);
    // In turn: empty, one digit short, one character too many, an underscore in a hyphen's place,
    // and a letter that isn't a hex digit.
    for (const char* bad : {"", "BE69CCC4-CFC1-4362-AC81-767D199BBFC", "BE69CCC4-CFC1-4362-AC81-767D199BBFC3x",
                            "BE69CCC4_CFC1-4362-AC81-767D199BBFC3", "GE69CCC4-CFC1-4362-AC81-767D199BBFC3"})
        EXPECT_FALSE(host::ParseGuid(bad, parsed)) << bad;
}

}  // namespace
