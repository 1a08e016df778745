// What the host reads from a plug-in's file before it loads it: this build's plug-ins carry the
// SDK's stamp in this platform's format, and a file cut short, a file that is no library and a
// library whose tables point outside it are read without a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <a3d/version.h>

#include "host/plugin_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Plugins() {
    std::vector<fs::path> plugins;
#if defined(_WIN32)
    const char* extension = ".dll";
#else
    const char* extension = ".so";
#endif
    for (const auto& entry : fs::directory_iterator(TOOLKIT_PLUGIN_DIR))
        if (entry.path().extension() == extension) plugins.push_back(entry.path());
    return plugins;
}

}  // namespace

TEST(PluginFile, EveryPluginOfThisBuildCarriesTheSdksStamp) {
    const std::vector<fs::path> plugins = Plugins();
    ASSERT_EQ(plugins.size(), 7u);
    for (const fs::path& plugin : plugins) {
        host::PluginFileFacts facts;
        std::string error;
        ASSERT_TRUE(host::ReadPluginFile(plugin.string(), facts, error)) << plugin << ": " << error;
#if defined(_WIN32)
        EXPECT_EQ(facts.format, host::PluginFileFacts::Format::pe) << plugin;
#else
        EXPECT_EQ(facts.format, host::PluginFileFacts::Format::elf) << plugin;
        EXPECT_TRUE(facts.definesEntries) << plugin;
        EXPECT_FALSE(facts.undefinedNames.empty()) << plugin;
        EXPECT_NE(std::find(facts.neededVersions.begin(), facts.neededVersions.end(), "HIGHPOLY_2.0"),
                  facts.neededVersions.end())
            << plugin;
#endif
        EXPECT_TRUE(facts.stamped) << plugin;
        EXPECT_EQ(facts.major, static_cast<std::uint32_t>(A3D_SDK_VERSION_MAJOR)) << plugin;
        EXPECT_EQ(facts.minor, static_cast<std::uint32_t>(A3D_SDK_VERSION_MINOR)) << plugin;
        EXPECT_EQ(facts.patch, static_cast<std::uint32_t>(A3D_SDK_VERSION_PATCH)) << plugin;
    }
}

TEST(PluginFile, BrokenFilesAreReadWithoutAFault) {
    const std::vector<unsigned char> whole = Contents(Plugins().front());
    ASSERT_GT(whole.size(), 4096u);
    host::PluginFileFacts facts;
    // Cut anywhere: the tables at its end are then outside the bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{64}, std::size_t{1000}, whole.size() / 2,
                             whole.size() - 1}) {
        host::ReadPluginBytes(whole.data(), size, facts);
        EXPECT_FALSE(facts.stamped && facts.definesEntries && size < whole.size() / 2) << size;
    }
    // Every header word in turn set to all ones: offsets and counts pointing far outside.
    for (std::size_t at = 0; at + 4 <= 256 && at + 4 <= whole.size(); at += 2) {
        std::vector<unsigned char> broken = whole;
        for (std::size_t i = 0; i < 4; ++i) broken[at + i] = 0xFF;
        host::ReadPluginBytes(broken.data(), broken.size(), facts);
    }
    const unsigned char text[] = "not a library";
    host::ReadPluginBytes(text, sizeof text, facts);
    EXPECT_EQ(facts.format, host::PluginFileFacts::Format::notALibrary);
    EXPECT_FALSE(facts.stamped);
    std::string error;
    EXPECT_FALSE(host::ReadPluginFile("/nonexistent/plug-in.so", facts, error));
    EXPECT_FALSE(error.empty());
}
