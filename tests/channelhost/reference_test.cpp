// The reference names every host type with every field the loader takes, in its table of host
// types, and every example graph that the README's table lists exists: the docs follow the
// registry instead of drifting from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "channelhost/failures.h"
#include "channelhost/host_types/registry.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of the reference's host-type table that begins with "| `TYPE` |".
std::string TableRow(const std::string& reference, const std::string& type) {
    std::string start = "| `" + type + "` |";
    std::size_t at = reference.find("\n" + start);
    if (at == std::string::npos) return "";
    std::size_t end = reference.find('\n', at + 1);
    return reference.substr(at + 1, end - at - 1);
}

TEST(Reference, TheHostTypeTableHasEveryTypeWithEveryField) {
    std::string reference = Read(std::string(TOOLKIT_SOURCE_DIR) + "/docs/reference.md");
    ASSERT_FALSE(reference.empty());
    for (const channelhost::HostType& t : channelhost::HostTypes()) {
        std::string row = TableRow(reference, t.name);
        ASSERT_FALSE(row.empty()) << t.name << " has no row";
        for (const channelhost::FieldSchema& f : t.fields)
            EXPECT_NE(row.find("`" + std::string(f.name) + "`"), std::string::npos) << t.name << " lacks " << f.name;
    }
    for (const char* plugin : {"Packetsmith", "Argsifter", "Bundlesieve", "Harkport", "Portcatch", "Portfling", "Dotdabber"})
        EXPECT_NE(reference.find("\n### " + std::string(plugin) + "\n"), std::string::npos) << plugin;
}

// Every Windows Sockets failure channelhost has words for is in the reference's table of
// failure statuses, negated as a channel answers it, with the words a run writes.
TEST(Reference, TheFailureTableHasEveryWindowsSocketsStatus) {
    std::string reference = Read(std::string(TOOLKIT_SOURCE_DIR) + "/docs/reference.md");
    std::vector<int> codes = channelhost::WinsockCodes();
    ASSERT_FALSE(codes.empty());
    for (int code : codes) {
        std::string row = TableRow(reference, std::to_string(-code));
        ASSERT_FALSE(row.empty()) << -code << " has no row";
        EXPECT_NE(row.find(channelhost::WinsockWords(code)), std::string::npos) << -code << ": " << row;
    }
}

TEST(Reference, EveryExampleTheReadmeListsExists) {
    std::string readme = Read(std::string(TOOLKIT_SOURCE_DIR) + "/README.md");
    int listed = 0;
    for (std::size_t at = 0; (at = readme.find("\n| `", at)) != std::string::npos; ++at) {
        std::size_t end = readme.find("` |", at);
        std::string name = readme.substr(at + 4, end - at - 4);
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        ++listed;
        EXPECT_TRUE(std::filesystem::exists(std::string(TOOLKIT_SOURCE_DIR) + "/examples/" + name)) << name;
    }
    // The graphs, not the folders beside them (the plug-in template).
    int graphs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TOOLKIT_SOURCE_DIR) + "/examples"))
        if (entry.path().extension() == ".json") ++graphs;
    EXPECT_EQ(listed, graphs) << "every example graph is in the README's table";
}

}  // namespace
