#include "host/texture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/refusing_texture.h"
#include "tests/texture/png_reader.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Rgba = std::vector<std::uint8_t>;

// The rectangle is empty, with left equal to right and top equal to bottom, yet the lock is
// granted and the address comes from its left top corner. Pixel (2, 1) lies 1 * 16 + 2 * 4 = 24
// bytes behind pixel (0, 0).
TEST(TextureStandIn, LockHandsOutTheAddressOfTheRectanglesFirstPixel) {
    host::Texture texture(3, 2);
    // Rows of 12 bytes of pixels start 16 bytes apart, as the platform may lay them out.
    EXPECT_EQ(texture.Pitch(), 16);
    EXPECT_EQ(texture.PixelAt(2, 1) - texture.PixelAt(0, 0), 16 + 2 * 4);

    D3DLOCKED_RECT locked{};
    RECT pixel{2, 1, 2, 1};
    ASSERT_EQ(texture.LockRect(0, &locked, &pixel, 0), D3D_OK);
    EXPECT_TRUE(texture.IsLocked());
    EXPECT_EQ(locked.Pitch, 16);
    EXPECT_EQ(locked.pBits, texture.PixelAt(2, 1));
    std::memset(locked.pBits, 0x11, 4);
    EXPECT_EQ(texture.UnlockRect(0), D3D_OK);
    EXPECT_FALSE(texture.IsLocked());
    EXPECT_TRUE(texture.OutsideBytesIntact());

    const host::Texture::Record& record = texture.GetRecord();
    EXPECT_EQ(record.locks, 1);
    EXPECT_EQ(record.unlocks, 1);
    EXPECT_EQ(record.lastLockRect.left, 2);
    EXPECT_EQ(record.lastLockRect.top, 1);
}

TEST(TextureStandIn, LocksOutsideThePixelsAreRefusedAndCounted) {
    struct Case {
        std::uint32_t level;
        RECT rect;
        bool inside;
    };
    // Right and bottom are exclusive, so 4 is accepted there on a 4x4 texture but refused as left
    // or top. An empty rectangle passes when its corner is a pixel; an inverted one does not.
    const Case cases[] = {
        {0, {3, 3, 3, 3}, true},    // the last pixel
        {0, {0, 0, 4, 4}, true},    // the whole level, right and bottom one past
        {0, {4, 0, 4, 0}, false},   // one column past
        {0, {0, 4, 0, 4}, false},   // one row past
        {0, {-1, 0, -1, 0}, false},
        {0, {0, 0, 5, 1}, false},   // reaching past the right edge
        {0, {2, 2, 1, 1}, false},   // turned inside out
        {1, {0, 0, 0, 0}, false},   // a level the texture does not have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " rect " << c.rect.left << "," << c.rect.top << ","
                                        << c.rect.right << "," << c.rect.bottom);
        // A fresh texture for each case keeps the counters at 0 or 1; every refusal listed here
        // raises both outOfBounds and refusedLocks.
        host::Texture texture(4, 4);
        D3DLOCKED_RECT locked{0, nullptr};
        std::int32_t result = texture.LockRect(c.level, &locked, &c.rect, 0);
        EXPECT_EQ(result, c.inside ? D3D_OK : D3DERR_INVALIDCALL);
        EXPECT_EQ(texture.IsLocked(), c.inside);
        EXPECT_EQ(texture.GetRecord().outOfBounds, c.inside ? 0 : 1);
        EXPECT_EQ(texture.GetRecord().refusedLocks, c.inside ? 0 : 1);
        if (!c.inside) {
            EXPECT_EQ(locked.pBits, nullptr);
        }
    }
}

TEST(TextureStandIn, RefusesASecondLockAndAnUnlockWithoutLock) {
    testing_support::RefusingTexture texture(2, 2);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture.UnlockRect(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture.GetRecord().unlocksWithoutLock, 1);

    ASSERT_EQ(texture.LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture.LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Naming the wrong level must not release level 0. The call counts as an unlock without a
    // lock, not as out of bounds.
    EXPECT_EQ(texture.UnlockRect(1), D3DERR_INVALIDCALL);
    EXPECT_TRUE(texture.IsLocked());
    EXPECT_EQ(texture.UnlockRect(0), D3D_OK);

    texture.RefuseLocks(true);
    EXPECT_EQ(texture.LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_FALSE(texture.IsLocked());
    texture.RefuseLocks(false);
    EXPECT_EQ(texture.LockRect(0, &locked, nullptr, 0), D3D_OK);

    // The granted locks are the first one and the one after RefuseLocks(false), which stays open,
    // hence a single unlock. Refused were the lock while locked and the one under
    // RefuseLocks(true); the stray unlocks came before any lock and for level 1.
    const host::Texture::Record& record = texture.GetRecord();
    EXPECT_EQ(record.locks, 2);
    EXPECT_EQ(record.unlocks, 1);
    EXPECT_EQ(record.refusedLocks, 2);
    EXPECT_EQ(record.outOfBounds, 0);
    EXPECT_EQ(record.unlocksWithoutLock, 2);
}

// A null rectangle marks the whole texture and counts in both totals: two marks, one of them
// whole.
TEST(TextureStandIn, DirtyMarksAreRecorded) {
    host::Texture texture(2, 2);
    RECT part{0, 0, 1, 1};
    EXPECT_EQ(texture.AddDirtyRect(&part), D3D_OK);
    EXPECT_EQ(texture.AddDirtyRect(nullptr), D3D_OK);
    EXPECT_EQ(texture.GetRecord().dirtyMarks, 2);
    EXPECT_EQ(texture.GetRecord().wholeDirtyMarks, 1);
}

TEST(TextureStandIn, AWriteBesideThePixelsIsNoticed) {
    struct Case {
        std::int32_t width, height;
    };
    // Three pixels a row leave row padding behind the last pixel; four leave none, so the
    // write past the last row lands in the guard band.
    for (const Case& c : {Case{3, 2}, Case{4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        host::Texture texture(c.width, c.height);
        EXPECT_TRUE(texture.OutsideBytesIntact());
        std::uint8_t* last = texture.PixelAt(c.width - 1, c.height - 1);
        std::memset(last, 0xFF, 4);
        EXPECT_TRUE(texture.OutsideBytesIntact());
        // This is the first byte behind the last pixel. The check can notice the write only
        // because that byte held something other than 0 before.
        last[4] = 0;
        EXPECT_FALSE(texture.OutsideBytesIntact());
    }
}

TEST(TextureStandIn, DescribesItsLevelAndBoundsItsSize) {
    host::Texture texture(5, 3, D3DFMT_R5G6B5);
    D3DSURFACE_DESC desc = texture.LevelDesc(0);
    EXPECT_EQ(desc.Format, static_cast<std::uint32_t>(D3DFMT_R5G6B5));
    EXPECT_EQ(desc.Width, 5u);
    EXPECT_EQ(desc.Height, 3u);
    EXPECT_EQ(texture.BytesPerPixel(), 2);
    D3DSURFACE_DESC other = texture.LevelDesc(1);
    EXPECT_EQ(other.Width + other.Height + other.Format, 0u);

    // Sizes are clamped to the range 1 to textureMaxSize, not refused, so column textureMaxSize is
    // one past the last and has no address.
    host::Texture small(0, -5);
    EXPECT_EQ(small.Width(), 1);
    EXPECT_EQ(small.Height(), 1);
    host::Texture wide(textureMaxSize + 1, 1);
    EXPECT_EQ(wide.Width(), textureMaxSize);
    EXPECT_EQ(wide.PixelAt(textureMaxSize, 0), nullptr);
}

TEST(TextureStandIn, PngHoldsRedGreenBlueAlphaOfEachFormat) {
    struct Case {
        D3DFORMAT format;
        std::vector<std::uint8_t> bytes;  // pixel (1, 0) in memory
        Rgba want;
    };
    // Direct3D names channels from the high bits down, so in little-endian memory A8R8G8B8 lies as
    // blue, green, red, alpha: 10, 20, 30, 40 reads back as 30, 20, 10, 40. X8 carries no alpha
    // and reads as 255. The bytes 1F F8 form 0xF81F: red 31, green 0, blue 31, and 31 widens to
    // 255.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {10, 20, 30, 40}, {30, 20, 10, 40}},
        {D3DFMT_X8R8G8B8, {10, 20, 30, 40}, {30, 20, 10, 255}},
        {D3DFMT_R5G6B5, {0x1F, 0xF8}, {255, 0, 255, 255}},  // red and blue full, green none
        {D3DFMT_L8, {77}, {77, 77, 77, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        host::Texture texture(2, 1, c.format);
        std::memcpy(texture.PixelAt(1, 0), c.bytes.data(), c.bytes.size());
        const std::string path = testing::TempDir() + "texture_standin_" + std::to_string(c.format) + ".png";
        std::string error;
        ASSERT_TRUE(host::WritePng(texture, path, &error)) << error;
        texture_tests::RgbaImage image = texture_tests::ReadPng(path);
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.width, 2u);
        EXPECT_EQ(image.height, 1u);
        EXPECT_EQ(image.At(1, 0), c.want);
        std::remove(path.c_str());
    }
}

#if !defined(_WIN32)
// A file-size limit stands in for a full disk: the write fails part-way, and the picture an
// earlier run wrote must still be there, whole, with no partial file left beside it.
TEST(TextureStandIn, AFailedPngWriteLeavesTheEarlierFileAsItWas) {
    const std::string folder = testing::TempDir() + "png_replace_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/picture.png";
    host::Texture small(2, 2);
    std::string error;
    ASSERT_TRUE(host::WritePng(small, path, &error)) << error;

    host::Texture large(512, 512);
    for (std::int32_t y = 0; y < 512; ++y)  // noise, so that the PNG stays large
        for (std::int32_t x = 0; x < 512; ++x) *large.PixelAt(x, y) = static_cast<std::uint8_t>((x * 7919 + y * 104729) >> 3);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that WritePng can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit drops; the hard limit stays, so an unprivileged process may raise it
    // again.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is checked only after the limit and the handler are restored, since the limit
    // covers the whole process, test output included. The limit is lifted first: with the default
    // handler back, a write over it would end the process.
    bool written = host::WritePng(large, path, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());

    texture_tests::RgbaImage image = texture_tests::ReadPng(path);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 2u) << "the earlier picture";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no partial file stays behind";
    std::filesystem::remove_all(folder);
}

// Opening a FIFO for writing normally blocks until a reader comes, and there is none here, so the
// refusal has to come before such an open.
TEST(TextureStandIn, APngPathThatIsNoRegularFileIsRefusedAndKept) {
    const std::string fifo = testing::TempDir() + "png_fifo_" + std::to_string(::getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    host::Texture texture(1, 1);
    std::string error;
    EXPECT_FALSE(host::WritePng(texture, fifo, &error));
    EXPECT_EQ(error, "it exists and is not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "not replaced by a file";
    std::filesystem::remove(fifo);
}
#endif

// WritePng does not create the missing folder; it fails and fills in the reason.
TEST(TextureStandIn, PngToAnUnwritablePlaceFailsWithAReason) {
    host::Texture texture(1, 1);
    std::string error;
    EXPECT_FALSE(host::WritePng(texture, testing::TempDir() + "no_such_folder/texture.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
