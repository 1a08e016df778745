#include "texture/dotdabber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/conversions.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channels.h"
#include "tests/support/refusing_texture.h"
#include "tests/support/sink_capture.h"
#include "tests/texture/png_reader.h"
#include "texture/colour_byte.h"

namespace {

using testing_support::MakeChannel;
using testing_support::SinkCapture;
using Bytes = std::array<std::uint8_t, 4>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A Value child that notes each evaluation: its name and whether the watched texture was locked
// at that moment go to a shared log; then it runs an optional action.
class ProbeValue : public host::ValueChannel {
public:
    ProbeValue(std::string name, std::vector<std::string>* log, const host::TextureChannel* watched)
        : name_(std::move(name)), log_(log), watched_(watched) {}

    // The texture is looked up anew on each call, because a test may replace it between
    // evaluations or in the middle of one. The lock state is logged before the action runs, so an
    // action that swaps the texture does not alter its own entry. With no texture the entry reads
    // "unlocked".
    float GetFloat() noexcept override {
        ++evaluations;
        const host::Texture* texture = watched_->StandIn();
        bool locked = texture && texture->IsLocked();
        log_->push_back(name_ + (locked ? " locked" : " unlocked"));
        if (action) action();
        return currentValue;
    }

    int evaluations = 0;
    // Empty means that nothing runs. An action that captures a test's locals by reference has to
    // be reset before those locals go out of scope.
    std::function<void()> action;

private:
    std::string name_;
    // Neither this log nor the watched channel is owned; both must outlive the probe.
    std::vector<std::string>* log_;
    const host::TextureChannel* watched_;
};

// Member order matters here. The probes take the addresses of log and textureChild, so those two
// come first, and dab comes last so that it is destroyed while the children linked to it still
// exist.
class DotdabberTest : public ::testing::Test {
protected:
    // Declared first so that it outlives the channel and sees its destructor lines.
    SinkCapture sinks;
    std::vector<std::string> log;
    host::TextureChannel textureChild;
    ProbeValue row{"row", &log, &textureChild};
    ProbeValue col{"col", &log, &textureChild};
    ProbeValue red{"R", &log, &textureChild};
    ProbeValue green{"G", &log, &textureChild};
    ProbeValue blue{"B", &log, &textureChild};
    ProbeValue alpha{"A", &log, &textureChild};
    std::unique_ptr<Dotdabber> dab = MakeChannel<Dotdabber>();

    // Drops whatever the construction of the members wrote, so that each test starts with no
    // captured lines.
    void SetUp() override { sinks.Clear(); }

    // A failed ASSERT in this helper leaves the helper, not the calling test, which goes on with
    // the slot unlinked.
    void Link(int slot, A3d_Channel& child) { ASSERT_EQ(host::LinkChild(*dab, slot, &child), host::LinkResult::Linked); }
    void LinkAll() {
        Link(0, textureChild);
        Link(1, row);
        Link(2, col);
        Link(3, red);
        Link(4, green);
        Link(5, blue);
        Link(6, alpha);
    }
    // The counters run on for the whole test, so a caller compares the sum before and after a
    // call.
    int ColourEvaluations() const {
        return red.evaluations + green.evaluations + blue.evaluations + alpha.evaluations;
    }
    std::vector<std::string> DebugLines() const { return sinks.Texts(SinkLevel::Debug); }

    static Bytes PixelBytes(const host::Texture& texture, int x, int y) {
        const std::uint8_t* p = texture.PixelAt(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // The pixels holding anything but zero bytes, whatever their size.
    static int TouchedPixels(const host::Texture& texture) {
        // This relies on a new texture being all zero bytes. A pixel written as 0, 0, 0, 0 is not
        // counted, which is why tests that count pixels give alpha or red a value of 1.
        int touched = 0;
        for (int y = 0; y < texture.Height(); ++y) {
            for (int x = 0; x < texture.Width(); ++x) {
                const std::uint8_t* p = texture.PixelAt(x, y);
                touched += std::any_of(p, p + texture.BytesPerPixel(), [](std::uint8_t b) { return b != 0; });
            }
        }
        return touched;
    }
    // The debug lines expected each time the channel reads a texture's size; their presence or
    // absence tells the tests whether it measured again.
    static std::vector<std::string> MeasureLines(int width, int height) {
        return {"initial passed....", "intern width  = " + std::to_string(width),
                "intern height = " + std::to_string(height)};
    }
};

// RECT is a plain C struct without operator==, so the fields are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DotdabberTest, RowAndColumnAreTruncatedAndClampedToTheTexture) {
    struct Case {
        int width, height;
        float row, col;
        int wantRow, wantCol;
    };
    const Case cases[] = {
        {4, 4, 10.0f, -3.0f, 3, 0},
        {4, 4, 2.9f, 1.0f, 2, 1},
        {4, 4, -0.5f, 1.0f, 0, 1},
        {4, 4, 3.999f, 3.0f, 3, 3},
        // Row goes with the height, column with the width.
        {8, 2, 5.0f, 5.0f, 1, 5},
        {2, 8, 5.0f, 5.0f, 5, 1},
        // A conversion out of range or of no number lands on 0, not on the far edge.
        {4, 4, 3e9f, -3e9f, 0, 0},
        {4, 4, nan, inf, 0, 0},
        {4, 4, -inf, 1e20f, 0, 0},
    };
    LinkAll();
    // Opaque alpha makes the black pixel differ from the zero background, so that TouchedPixels
    // can see it.
    alpha.SetFloat(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " row " << c.row << " col " << c.col);
        // A new texture for each case also removes the pixel of the case before, so the count of
        // one touched pixel holds every time.
        host::Texture& texture = *textureChild.CreateTexture(c.width, c.height);
        row.SetFloat(c.row);
        col.SetFloat(c.col);
        dab->CallChannel();
        // Right and bottom are exclusive, so the rectangle covers exactly one pixel. For the 8x2
        // texture with row 5 and column 5, the row is clamped to 1 and the rectangle is {5, 1, 6,
        // 2}.
        EXPECT_TRUE(SameRect(texture.GetRecord().lastLockRect, RECT{c.wantCol, c.wantRow, c.wantCol + 1, c.wantRow + 1}));
        EXPECT_EQ(PixelBytes(texture, c.wantCol, c.wantRow), (Bytes{0, 0, 0, 255}));
        EXPECT_EQ(TouchedPixels(texture), 1);
        EXPECT_EQ(texture.GetRecord().outOfBounds, 0);
        EXPECT_TRUE(texture.OutsideBytesIntact());
    }
}

TEST_F(DotdabberTest, ColourValuesBecomeBytesWithoutClamping) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // The byte is value * 255, truncated toward zero and cut to its low eight bits: 0.5 gives
    // 127.5 and so 127, 0.999 gives 254.745 and so 254. 1e10 times 255 lies far beyond 32 bits and
    // is expected to give 0, as are NaN and infinity.
    const Case cases[] = {
        {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {0.999f, 254},
        {1.5f, 126},    // 382 less 256
        {2.0f, 254},    // 510 less 256
        {-0.5f, 129},   // low byte of -127
        {-0.001f, 0},   // -0.255 truncates to 0
        {nan, 0}, {inf, 0}, {1e10f, 0}, {-1e10f, 0},
        // The product in double is 256.9999999, so 256 and byte 0; a product in float rounds
        // to 257 and would give 1.
        {257.0f / 255.0f, 0},
    };
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        // All four channels get the same value, so a conversion that differed for one of them
        // would show in its byte. Row and column stay 0, which puts the pixel at (0, 0).
        for (ProbeValue* colour : {&red, &green, &blue, &alpha}) colour->SetFloat(c.value);
        dab->CallChannel();
        EXPECT_EQ(PixelBytes(texture, 0, 0), (Bytes{c.byte, c.byte, c.byte, c.byte}));
    }
}

// The x87's control word, on the one processor family where the colour products could be made
// on it: 32-bit x86 with GCC or clang (MinGW-w64 and the field build).
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define TOOLKIT_HAS_X87 1
std::uint16_t X87ControlWord() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
// The control word stays in force for the whole thread, so whoever changes it has to put the saved
// word back.
void SetX87ControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#else
#define TOOLKIT_HAS_X87 0
#endif

// Every kind of float (a stride through all bit patterns, and every float from 0 to 2 up to a
// step of 64 ulps, where the colours lie) becomes the byte of its double-precision product.
TEST(ColourByteTest, IsTheLowByteOfTheDoubleProductTruncated) {
    // Going through an unsigned type takes the low byte of the two's complement form: -0.5 gives
    // -127, which is 0xFFFFFF81, and so byte 129.
    auto reference = [](float v) {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(frame::TruncateToInt32(static_cast<double>(v) * 255.0)) & 0xFFu);
    };
    auto check = [&](std::uint32_t bits, int& wrong) {
        float v;
        // Copying the bytes turns a bit pattern into a float without breaking the aliasing rules,
        // and reaches NaNs and denormals that arithmetic would not produce.
        std::memcpy(&v, &bits, sizeof v);
        // The counter goes up for mismatches alone, since && skips it otherwise. The first five
        // are printed in full; later ones are just counted, so a broken conversion does not flood
        // the output.
        if (texture::ColourByte(v) != reference(v) && ++wrong <= 5)
            ADD_FAILURE() << "bits 0x" << std::hex << bits << " (" << v << "): " << int(texture::ColourByte(v)) << ", not " << int(reference(v));
    };
    int wrong = 0;
    // The counter has 64 bits because a 32-bit one could never exceed 0xFFFFFFFF and the loop
    // would not end. The step of 997 makes about 4.3 million checks.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 997) check(static_cast<std::uint32_t>(bits), wrong);
    // 0x40000000 is the bit pattern of 2.0f, and non-negative floats sort in the same order as
    // their bit patterns.
    for (std::uint32_t bits = 0; bits <= 0x40000000u; bits += 64) check(bits, wrong);
    // Around the edges of the 32-bit range, on both sides of zero.
    for (float edge : {2147483648.0f / 255.0f, -2147483648.0f / 255.0f}) {
        std::uint32_t bits;
        std::memcpy(&bits, &edge, sizeof bits);
        // Adjacent bit patterns are adjacent floats, so this walks about 300 floats to each side
        // of the value whose product reaches the limit of a 32-bit integer.
        for (std::uint32_t b = bits - 300; b != bits + 300; ++b) check(b, wrong);
    }
    EXPECT_EQ(wrong, 0);
}

// Direct3D's CreateDevice without D3DCREATE_FPU_PRESERVE leaves the x87 at single precision
// (control word 0x007F); the colour bytes stay those of the double-precision product.
TEST_F(DotdabberTest, ColourBytesDoNotDependOnTheX87Precision) {
#if !TOOLKIT_HAS_X87
    GTEST_SKIP() << "no x87 arithmetic in this build";
#else
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(2, 2);
    red.SetFloat(257.0f / 255.0f);    // 256.99999 in double: 256, byte 0; 257 in float: byte 1
    green.SetFloat(259.0f / 255.0f);  // 258.99999: byte 2, not 3
    blue.SetFloat(0.5f);
    alpha.SetFloat(1.0f);
    const std::uint16_t saved = X87ControlWord();
    SetX87ControlWord(0x007F);
    // The mode is in force: a product made on the x87 now rounds up.
    volatile float probe = 257.0f / 255.0f;
    // The volatile variables keep the compiler from working out the product at build time in full
    // precision, which would say nothing about the mode set above.
    volatile double rounded = static_cast<double>(probe) * 255.0;
    dab->CallChannel();
    // Restored before the first expectation, so that the test framework's own code runs at the
    // usual precision. No ASSERT stands between the change and this line, so nothing can return
    // early with the mode still changed.
    SetX87ControlWord(saved);
    EXPECT_EQ(rounded, 257.0);
    EXPECT_EQ(PixelBytes(texture, 0, 0), (Bytes{127, 2, 0, 255}));
#endif
}

TEST_F(DotdabberTest, PixelBytesAreBlueGreenRedAlphaInMemory) {
    struct Case {
        float r, g, b, a;
        bool alphaLinked;
        Bytes want;
    };
    // The wanted bytes are in memory order, the reverse of the r, g, b columns: red 0.2, green 0.4
    // and blue 0.6 become 51, 102 and 153 and are stored as 153, 102, 51. The first case has alpha
    // 0 but leaves the child unlinked, so the byte is 255; the last links it and gets 0.
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0.0f, false, {0, 127, 255, 255}},
        {0.2f, 0.4f, 0.6f, 0.8f, true, {153, 102, 51, 204}},
        {0.0f, 0.0f, 1.0f, 0.0f, true, {255, 0, 0, 0}},
    };
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " " << c.a);
        // LinkAll and earlier cases may have left alpha linked, so the slot is emptied first and
        // each case decides for itself.
        host::ClearSlot(*dab, Dotdabber::alphaSlot);
        if (c.alphaLinked) Link(6, alpha);
        red.SetFloat(c.r);
        green.SetFloat(c.g);
        blue.SetFloat(c.b);
        alpha.SetFloat(c.a);
        dab->CallChannel();
        EXPECT_EQ(PixelBytes(texture, 0, 0), c.want);
    }
}

TEST_F(DotdabberTest, MissingValueChildrenGiveOpaqueBlackAtTheFirstPixel) {
    Link(0, textureChild);
    host::Texture& texture = *textureChild.CreateTexture(3, 3);
    dab->CallChannel();
    EXPECT_EQ(PixelBytes(texture, 0, 0), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(TouchedPixels(texture), 1);
}

TEST_F(DotdabberTest, OncePerFrameGuardRefusesLaterCallsInAFrame) {
    const std::string discards = "Dotdabber: discards due to Forced once per frame setting";
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(4, 4);
    host::SetOncePerFrame(*dab, true);
    // Starts a fresh frame, so that the first call below is the one the guard lets through.
    host::AdvanceRenderCount();
    alpha.SetFloat(1.0f);
    dab->CallChannel();
    ASSERT_EQ(texture.GetRecord().locks, 1);

    sinks.Clear();
    log.clear();
    // Moves the target after the permitted write. If a refused call still wrote, a second pixel
    // would appear and the count below would be 2.
    row.SetFloat(2.0f);
    dab->CallChannel();
    dab->CallChannel();
    EXPECT_EQ(DebugLines(), (std::vector<std::string>{discards, discards}));
    EXPECT_TRUE(log.empty()) << "children were evaluated";
    EXPECT_EQ(texture.GetRecord().locks, 1);
    EXPECT_EQ(texture.GetRecord().refusedLocks, 0);
    EXPECT_EQ(texture.GetRecord().unlocks, 1);
    EXPECT_EQ(texture.GetRecord().dirtyMarks, 1);
    EXPECT_EQ(TouchedPixels(texture), 1);

    host::AdvanceRenderCount();
    dab->CallChannel();
    EXPECT_EQ(texture.GetRecord().locks, 2);
    // The row set while calls were being refused takes effect now, in the new frame: row 2, column
    // 0.
    EXPECT_EQ(PixelBytes(texture, 0, 2), (Bytes{0, 0, 0, 255}));
}

TEST_F(DotdabberTest, DimensionsAreReadOnceWithTheirThreeLines) {
    dab->CallChannel();  // no Texture child
    Link(0, textureChild);
    dab->CallChannel();  // a Texture child without a texture
    EXPECT_TRUE(sinks.Lines().empty());

    Link(1, row);
    Link(2, col);
    row.SetFloat(10.0f);
    col.SetFloat(10.0f);
    host::Texture& texture = *textureChild.CreateTexture(5, 3);
    dab->CallChannel();
    dab->CallChannel();
    dab->CallChannel();
    EXPECT_EQ(DebugLines(), MeasureLines(5, 3));
    // DebugLines sees one level; the total of three shows that nothing was written at another
    // level either.
    EXPECT_EQ(sinks.Lines().size(), 3u);
    EXPECT_EQ(texture.GetRecord().locks, 3);
    EXPECT_TRUE(SameRect(texture.GetRecord().lastLockRect, RECT{4, 2, 5, 3}));
}

TEST_F(DotdabberTest, ColourChildrenRunInsideTheLockAndTheLockEndsBeforeReturn) {
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(4, 4);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(testing::Message() << "evaluation " << i);
        // The log is cumulative, so without this the second round would also hold the entries of
        // the first.
        log.clear();
        dab->CallChannel();
        EXPECT_EQ(log, (std::vector<std::string>{"row unlocked", "col unlocked", "R locked", "G locked", "B locked",
                                                 "A locked"}));
        EXPECT_FALSE(texture.IsLocked());
        const host::Texture::Record& record = texture.GetRecord();
        EXPECT_EQ(record.locks, i);
        EXPECT_EQ(record.unlocks, i);
        EXPECT_EQ(record.wholeDirtyMarks, i);
        EXPECT_EQ(record.dirtyMarks, i);
        EXPECT_EQ(record.refusedLocks, 0);
        EXPECT_EQ(record.unlocksWithoutLock, 0);
    }
}

TEST_F(DotdabberTest, DestructorReportsTheTextureAndUnlocksIt) {
    const std::string destructor = "Dotdabber: DESTRUCTOR CALLED ";
    const std::string available = "... Texture child still available";
    // The unlock line carries what the texture answered, whatever that is (the stand-in refuses
    // an unlock without a lock; Direct3D's own textures may answer D3D_OK).
    const std::string unlock = "... Unlock destructor ";
    // The value is printed in the trace, so a failure names its situation by number, starting at 0
    // for noTextureChild.
    enum Situation { noTextureChild, childWithoutTexture, textureNotLocked, textureLockedElsewhere };
    struct Case {
        Situation situation;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {noTextureChild, {destructor, "... Texture gone ..."}},
        {childWithoutTexture, {destructor, available, "... no unlock in destructor"}},
        {textureNotLocked, {destructor, available, unlock}},
        {textureLockedElsewhere, {destructor, available, unlock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "situation " << c.situation);
        // The texture child is shared by all cases. A texture left from the case before would turn
        // childWithoutTexture into a different situation.
        textureChild.ReleaseTexture();
        auto channel = MakeChannel<Dotdabber>();
        host::Texture* texture = nullptr;
        if (c.situation != noTextureChild) {
            ASSERT_EQ(host::LinkChild(*channel, Dotdabber::textureSlot, &textureChild), host::LinkResult::Linked);
        }
        if (c.situation == textureNotLocked || c.situation == textureLockedElsewhere) {
            texture = textureChild.CreateTexture(2, 2);
            channel->CallChannel();
        }
        D3DLOCKED_RECT held{};
        if (c.situation == textureLockedElsewhere) {
            // This lock is held on purpose while the channel is destroyed; the destructor's unlock
            // ends it and so answers D3D_OK.
            ASSERT_EQ(texture->LockRect(0, &held, nullptr, 0), D3D_OK);
        }

        sinks.Clear();
        // Successful and refused unlocks are counted apart, and the destructor's may land in
        // either, so their sum is compared.
        const int unlocksBefore = texture ? texture->GetRecord().unlocks + texture->GetRecord().unlocksWithoutLock : 0;
        channel.reset();
        std::vector<std::string> want = c.lines;
        if (texture) {
            // One unlock more, and the line says what it answered.
            const host::Texture::Record& record = texture->GetRecord();
            EXPECT_EQ(record.unlocks + record.unlocksWithoutLock, unlocksBefore + 1);
            want.back() += std::to_string(record.lastUnlockResult);
            EXPECT_EQ(record.lastUnlockResult, c.situation == textureNotLocked ? D3DERR_INVALIDCALL : D3D_OK);
            EXPECT_FALSE(texture->IsLocked());
        }
        EXPECT_EQ(DebugLines(), want);
    }
}

TEST_F(DotdabberTest, AReplacedTextureIsMeasuredAgainBeforeItIsWritten) {
    LinkAll();
    alpha.SetFloat(1.0f);
    row.SetFloat(7.0f);
    col.SetFloat(7.0f);
    struct Step {
        int width, height;
        int wantRow, wantCol;
    };
    // Smaller, then larger than the first: the stored size would either write outside the
    // texture or keep the pixel from reaching its far edge.
    const Step steps[] = {{4, 4, 3, 3}, {2, 2, 1, 1}, {8, 6, 5, 7}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        host::Texture& texture = *textureChild.CreateTexture(s.width, s.height);
        sinks.Clear();
        dab->CallChannel();
        dab->CallChannel();
        // Two calls but one set of lines: the second call uses the stored size.
        EXPECT_EQ(DebugLines(), MeasureLines(s.width, s.height));
        EXPECT_EQ(texture.GetRecord().locks, 2);
        EXPECT_EQ(texture.GetRecord().outOfBounds, 0);
        EXPECT_EQ(PixelBytes(texture, s.wantCol, s.wantRow), (Bytes{0, 0, 0, 255}));
        EXPECT_TRUE(texture.OutsideBytesIntact());
    }

    // A texture taken away and another given, which may sit where the old one did.
    textureChild.ReleaseTexture();
    // An evaluation with no texture between the two. The new texture must be measured even if it
    // has the old one's address, so comparing pointers alone would not be enough.
    dab->CallChannel();
    host::Texture& last = *textureChild.CreateTexture(3, 2);
    sinks.Clear();
    dab->CallChannel();
    EXPECT_EQ(DebugLines(), MeasureLines(3, 2));
    EXPECT_EQ(PixelBytes(last, 2, 1), (Bytes{0, 0, 0, 255}));
}

TEST_F(DotdabberTest, AFailedLockWritesNothingAndUnlocksNothing) {
    enum Failure { lockedElsewhere, lockRefused };
    for (Failure failure : {lockedElsewhere, lockRefused}) {
        SCOPED_TRACE(testing::Message() << "failure " << failure);
        // Replacing the channel runs the old one's destructor, which unlocks the texture its child
        // holds at that moment. It has to happen before the new texture is adopted, or that unlock
        // would show up in the counters checked below.
        dab = MakeChannel<Dotdabber>();
        LinkAll();
        red.SetFloat(1.0f);
        auto& texture = *static_cast<testing_support::RefusingTexture*>(
            textureChild.AdoptTexture(new testing_support::RefusingTexture(2, 2)));
        D3DLOCKED_RECT held{};
        if (failure == lockedElsewhere) {
            ASSERT_EQ(texture.LockRect(0, &held, nullptr, 0), D3D_OK);
        }
        if (failure == lockRefused) texture.RefuseLocks(true);
        int colourEvaluations = ColourEvaluations();

        dab->CallChannel();
        EXPECT_EQ(TouchedPixels(texture), 0);
        // The colour children run inside the lock, so with no lock they must not be evaluated at
        // all.
        EXPECT_EQ(ColourEvaluations(), colourEvaluations);
        EXPECT_EQ(texture.IsLocked(), failure == lockedElsewhere) << "another's lock was undone";
        // The count of granted locks is left unchecked because the test's own lock adds one in the
        // first round.
        EXPECT_EQ(texture.GetRecord().refusedLocks, 1);
        EXPECT_EQ(texture.GetRecord().unlocks, 0);
        EXPECT_EQ(texture.GetRecord().unlocksWithoutLock, 0);
        EXPECT_EQ(texture.GetRecord().dirtyMarks, 0);

        // Once the texture can be locked again the pixel is written, without measuring again.
        if (failure == lockedElsewhere) texture.UnlockRect(0);
        texture.RefuseLocks(false);
        sinks.Clear();
        dab->CallChannel();
        EXPECT_EQ(PixelBytes(texture, 0, 0), (Bytes{0, 0, 255, 0}));
        // No measuring lines here shows that the failed call had already stored the size.
        EXPECT_TRUE(DebugLines().empty());
    }
}

TEST_F(DotdabberTest, ATextureNotOfFourBytesPerPixelIsRefusedWithOneLine) {
    struct Case {
        D3DFORMAT format;
        bool written;
    };
    const Case cases[] = {
        {D3DFMT_R5G6B5, false},
        {D3DFMT_L8, false},
        {D3DFMT_X8R8G8B8, true},
        {D3DFMT_A8R8G8B8, true},
    };
    LinkAll();
    alpha.SetFloat(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        host::Texture& texture = *textureChild.CreateTexture(3, 3, c.format);
        sinks.Clear();
        dab->CallChannel();
        dab->CallChannel();
        std::vector<std::string> lines = MeasureLines(3, 3);
        // The refusal appears once although the channel is called twice, and it follows the
        // measuring lines. The format is printed as its decimal number, 23 for D3DFMT_R5G6B5.
        if (!c.written) lines.push_back("Dotdabber: texture refused, not 4 bytes per pixel, format " + std::to_string(c.format));
        EXPECT_EQ(DebugLines(), lines);
        EXPECT_EQ(texture.GetRecord().locks, c.written ? 2 : 0);
        EXPECT_EQ(texture.GetRecord().refusedLocks, 0);
        EXPECT_EQ(TouchedPixels(texture), c.written ? 1 : 0);
        EXPECT_TRUE(texture.OutsideBytesIntact());
    }
}

TEST_F(DotdabberTest, ATextureReplacedDuringTheEvaluationIsLeftAlone) {
    enum Replacer { byRowChild, byColourChild };
    for (Replacer replacer : {byRowChild, byColourChild}) {
        SCOPED_TRACE(testing::Message() << "replacer " << replacer);
        dab = MakeChannel<Dotdabber>();
        LinkAll();
        alpha.SetFloat(1.0f);
        textureChild.CreateTexture(4, 4);
        host::Texture* replacement = nullptr;
        // The row child runs before the lock and green runs inside it, so the two rounds swap the
        // texture once before locking and once while the old texture is locked.
        ProbeValue& culprit = replacer == byRowChild ? row : green;
        culprit.action = [&] { replacement = textureChild.CreateTexture(2, 2); };
        dab->CallChannel();
        // Without this the next call would replace the texture again, and the lambda would outlive
        // the local variable it refers to.
        culprit.action = nullptr;

        ASSERT_NE(replacement, nullptr);
        const host::Texture::Record& record = replacement->GetRecord();
        // Refused attempts are added in, so the replacement must not even have been tried.
        EXPECT_EQ(record.locks + record.refusedLocks, 0);
        EXPECT_EQ(record.unlocks + record.unlocksWithoutLock, 0);
        EXPECT_EQ(record.dirtyMarks, 0);
        EXPECT_EQ(TouchedPixels(*replacement), 0);

        // The next evaluation measures the replacement and writes into it.
        sinks.Clear();
        dab->CallChannel();
        EXPECT_EQ(DebugLines(), MeasureLines(2, 2));
        EXPECT_EQ(PixelBytes(*replacement, 0, 0), (Bytes{0, 0, 0, 255}));
    }
}

TEST_F(DotdabberTest, ACopyKeepsTheDimensionsItWasMadeWith) {
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(3, 3);
    dab->CallChannel();
    Dotdabber copy(*dab);
    sinks.Clear();
    // The copy reads the same linked children, so these values reach it. Row 9 is clamped to 2 by
    // the copied height of 3.
    row.SetFloat(9.0f);
    alpha.SetFloat(1.0f);
    copy.CallChannel();
    EXPECT_TRUE(DebugLines().empty());
    EXPECT_EQ(PixelBytes(texture, 0, 2), (Bytes{0, 0, 0, 255}));
}

TEST_F(DotdabberTest, ADrawnTextureIsWrittenAsAPngShowingItsPixels) {
    LinkAll();
    host::Texture& texture = *textureChild.CreateTexture(3, 2);
    struct Dab {
        float row, col, r, g, b, a;
    };
    // Row comes before column here, whereas At takes x first: the second entry, row 0 and column
    // 2, is read back as At(2, 0).
    const Dab dabs[] = {
        {0, 0, 1.0f, 0.0f, 0.0f, 1.0f},
        {0, 2, 0.0f, 1.0f, 0.0f, 0.5f},
        {1, 1, 0.0f, 0.0f, 1.0f, 1.0f},
        {1, 2, 0.2f, 0.4f, 0.6f, 0.8f},
    };
    for (const Dab& d : dabs) {
        row.SetFloat(d.row);
        col.SetFloat(d.col);
        red.SetFloat(d.r);
        green.SetFloat(d.g);
        blue.SetFloat(d.b);
        alpha.SetFloat(d.a);
        dab->CallChannel();
    }
    const std::string path = testing::TempDir() + "dotdabber_drawn.png";
    std::string error;
    ASSERT_TRUE(host::WritePng(texture, path, &error)) << error;

    texture_tests::RgbaImage image = texture_tests::ReadPng(path);
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    using Rgba = std::vector<std::uint8_t>;
    EXPECT_EQ(image.At(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(image.At(1, 0), (Rgba{0, 0, 0, 0}));
    // Green stays 255 at alpha 127, so the colour is kept as it was set and not multiplied by
    // alpha.
    EXPECT_EQ(image.At(2, 0), (Rgba{0, 255, 0, 127}));
    EXPECT_EQ(image.At(0, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(image.At(1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.At(2, 1), (Rgba{51, 102, 153, 204}));
    std::remove(path.c_str());
}

}  // namespace
