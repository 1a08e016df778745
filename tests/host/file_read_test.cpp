// Reading a file whole on this platform: a regular file up to the limit, and everything else
// refused before a byte is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include "host/file_read.h"
#include "tests/support/platform.h"

namespace {

using file_platform::FileRead;
using file_platform::ReadWholeFile;

// The process number keeps test processes that run at the same time from using each other's files.
// TempDir already ends in a separator, so none is added.
std::string Scratch(const std::string& name) {
    return testing::TempDir() + "file_read_" + std::to_string(testing_support::ProcessNumber()) + "_" + name;
}

// The stream is a temporary and closes at the end of its statement, so the file is complete before
// the path is returned. Binary mode keeps every byte as given, zeros included.
std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

TEST(ReadWholeFile, ARegularFileUpToTheLimitIsReadWhole) {
    struct Case {
        const char* label;
        // A std::string carries its own length, so a zero byte may stand inside: the second case
        // passes 7 explicitly, where a plain literal would end at the zero.
        std::string contents;
        // The limit is inclusive: 8 bytes with a limit of 8 are read, 9 are refused.
        std::size_t limit;
        FileRead expected;
    } cases[] = {
        {"empty", "", 8, FileRead::read},
        {"short", std::string("{\"a\":\0}", 7), 8, FileRead::read},
        {"exactly the limit", std::string(8, 'x'), 8, FileRead::read},
        {"one byte over", std::string(9, 'x'), 8, FileRead::tooLarge},
        {"far over", std::string(100000, 'x'), 8, FileRead::tooLarge},
        {"larger than a first guess", std::string(70000, 'y'), 1000000, FileRead::read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("regular", c.contents);
        // Starts with old content, which must be gone in both outcomes: replaced by the file's
        // bytes, or emptied on a refusal.
        std::vector<char> text{'o', 'l', 'd'};
        char error[64] = "unchanged";
        EXPECT_EQ(ReadWholeFile(path.c_str(), c.limit, text, error, sizeof error), c.expected);
        if (c.expected == FileRead::read)
            EXPECT_EQ(std::string(text.begin(), text.end()), c.contents);
        else
            EXPECT_TRUE(text.empty());
        std::remove(path.c_str());
    }
}

TEST(ReadWholeFile, AFolderAndAMissingFileAreRefusedInWords) {
    std::vector<char> text;
    char error[256] = "";
    EXPECT_EQ(ReadWholeFile(testing::TempDir().c_str(), 1000, text, error, sizeof error), FileRead::folder);
    const std::string missing = Scratch("missing");
    EXPECT_EQ(ReadWholeFile(missing.c_str(), 1000, text, error, sizeof error), FileRead::failed);
    EXPECT_NE(std::string(error), "");
    // The system's words are cut to the room given, never past it.
    char small[6];
    // With no zero in the array beforehand, the one that ends the text must come from
    // ReadWholeFile.
    std::fill(std::begin(small), std::end(small), 'x');
    EXPECT_EQ(ReadWholeFile(missing.c_str(), 1000, text, small, sizeof small), FileRead::failed);
    // Six bytes leave five characters and the zero. Exactly 5 shows that the room is used in full
    // and the text still ended.
    EXPECT_EQ(std::string(small).size(), 5u);
}

#if !defined(_WIN32)
// Opening a fifo for reading normally waits until someone opens it for writing, which nobody does
// here, and /dev/zero never comes to an end. A read that didn't check the kind of file first could
// hang this test or run up to the limit.
TEST(ReadWholeFile, ADeviceOrAFifoIsRefusedWithoutWaiting) {
    const std::string fifo = Scratch("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<char> text;
    char error[64] = "";
    for (const std::string& path : {std::string("/dev/zero"), fifo})
        EXPECT_EQ(ReadWholeFile(path.c_str(), 1000, text, error, sizeof error), FileRead::notAFile) << path;
    ::unlink(fifo.c_str());
}
#endif

}  // namespace
