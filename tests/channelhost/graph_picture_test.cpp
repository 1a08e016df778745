// check --dot on every example graph gives the picture the reference shows: the DOT text in
// docs/graphs/ as it stands, and a rendering of it there with the same channels and links (the
// SVG's node and edge titles), so that a changed example or picture writer cannot leave the
// reference's pictures behind. scripts/graph-pictures draws them anew.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/channelhost/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
const std::string source = TOOLKIT_SOURCE_DIR;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The nodes ("NAME") and links ("A->B") of a picture, from the DOT text or from an SVG's titles.
std::multiset<std::string> DotParts(const std::string& dot) {
    std::multiset<std::string> parts;
    const std::regex node(R"re(^  "([^"]*)" \[label=)re");
    const std::regex edge(R"re(^  "([^"]*)" -> "([^"]*)" \[)re");
    std::istringstream lines(dot);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, edge))
            parts.insert(m[1].str() + "->" + m[2].str());
        else if (std::regex_search(line, m, node))
            parts.insert(m[1].str());
    }
    return parts;
}

std::multiset<std::string> SvgParts(std::string svg) {
    for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&#45;", "-"}, {"&gt;", ">"}, {"&lt;", "<"},
                                            {"&quot;", "\""}, {"&amp;", "&"}})
        for (std::size_t at; (at = svg.find(entity)) != std::string::npos;) svg.replace(at, entity.size(), character);
    std::multiset<std::string> parts;
    const std::regex title(R"re(class="(node|edge)">\s*<title>([^<]*)</title>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), title), end; it != end; ++it) parts.insert((*it)[2].str());
    return parts;
}

TEST(GraphPictures, EachExamplesPictureIsTheOneItsGraphGives) {
    const std::string reference = Read(source + "/docs/reference.md");
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(source + "/examples")) {
        if (entry.path().extension() != ".json") continue;
        ++examples;
        const std::string name = entry.path().stem().string();
        const std::string hint = name + ": run scripts/graph-pictures";
        channelhost_test::ProcessResult r =
            channelhost_test::RunProcess({CHANNELHOST_PATH, "check", "--dot", entry.path().string()}, 30s);
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, Read(source + "/docs/graphs/" + name + ".dot")) << hint;
        const std::multiset<std::string> parts = DotParts(r.out);
        EXPECT_GT(parts.size(), 2u) << name;
        EXPECT_EQ(SvgParts(Read(source + "/docs/graphs/" + name + ".svg")), parts) << hint;
        EXPECT_NE(reference.find("](graphs/" + name + ".svg)"), std::string::npos) << name << " is not shown in the reference";
    }
    EXPECT_GT(examples, 0);
}

// The picture of a small graph, whole: data channels round, working ones boxed, arrows the way
// data flows, the run order, and names that need quoting.
TEST(GraphPictures, ASmallGraphIsDrawnAsDocumented) {
    const fs::path folder = fs::temp_directory_path() / ("picture-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "small.json") << R"({"channels": [
        {"name": "port", "type": "Value", "value": 9000},
        {"name": "a \"quoted\" name", "type": "Buffer"},
        {"name": "catch", "type": "Portcatch", "children": {"1": "port", "7": "a \"quoted\" name"}},
        {"name": "show", "type": "Trace", "children": ["port"]}],
      "run": ["catch", "show", "catch"]})";
    channelhost_test::ProcessResult r =
        channelhost_test::RunProcess({CHANNELHOST_PATH, "check", "--dot", (folder / "small.json").string()}, 30s);
    fs::remove_all(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, R"(digraph "small" {
  rankdir=LR;
  node [fontname="Helvetica", fontsize=11];
  edge [fontname="Helvetica", fontsize=9];
  "port" [label="port\nValue", shape=ellipse];
  "a \"quoted\" name" [label="a \"quoted\" name\nBuffer", shape=ellipse];
  "catch" [label="catch\nPortcatch\nrun 1, 3", shape=box, penwidth=2];
  "show" [label="show\nTrace\nrun 2", shape=box, penwidth=2];
  "port" -> "catch" [label="1 local port"];
  "catch" -> "a \"quoted\" name" [label="7 bufffer"];
  "port" -> "show" [label="0 traced channel"];
}
)");
}

}  // namespace
