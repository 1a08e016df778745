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

// The picture of a small graph, whole: data channels round with what they hold, working ones
// boxed with the values the file gave their slots, data arrows dashed the way data flows and
// evaluations solid, a Route's links named by pattern, the run order, and names that need
// quoting.
TEST(GraphPictures, ASmallGraphIsDrawnAsDocumented) {
    const fs::path folder = fs::temp_directory_path() / ("picture-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "small.json") << R"({"channels": [
        {"name": "port", "type": "Value", "value": 9000},
        {"name": "a \"quoted\" name", "type": "Buffer"},
        {"name": "catch", "type": "Portcatch", "children": {"1": "port", "2": "buffer", "7": "a \"quoted\" name"}},
        {"name": "sifter", "type": "Argsifter", "children": {"0": "a \"quoted\" name", "1": {"text": null}, "3": [0.5]}},
        {"name": "level", "type": "Value"},
        {"name": "route", "type": "Route", "children": ["sifter"], "routes": [{"pattern": "/1/fader*", "to": "level"}]},
        {"name": "drain", "type": "Drain", "children": ["catch", "route"]},
        {"name": "show", "type": "Trace", "children": ["port", "level"]}],
      "run": ["drain", "show", "drain"]})";
    channelhost_test::ProcessResult r =
        channelhost_test::RunProcess({CHANNELHOST_PATH, "check", "--dot", (folder / "small.json").string()}, 30s);
    fs::remove_all(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, R"dot(digraph "small" {
  rankdir=TB;
  graph [fontname="Helvetica", fontsize=10, nodesep=0.2, ranksep=0.22, ordering=out, labelloc=b, labeljust=l, label="solid arrows: a channel evaluates another; dashed: data read or written, the way it flows"];
  node [fontname="Helvetica", fontsize=10, margin="0.08,0.03"];
  edge [fontname="Helvetica", fontsize=9];
  "port" [label="port\nValue 9000", shape=ellipse];
  "a \"quoted\" name" [label="a \"quoted\" name\nBuffer empty", shape=ellipse];
  "catch" [label="catch\nPortcatch\n2 interpretation decodeMode (value): 6 (buffer)\l", shape=box];
  "sifter" [label="sifter\nArgsifter", shape=box];
  "level" [label="level\nValue 0", shape=ellipse];
  "route" [label="route\nRoute", shape=box];
  "drain" [label="drain\nDrain\nrun 1, 3", shape=box, penwidth=2];
  "show" [label="show\nTrace\nrun 2", shape=box, penwidth=2];
  "sifter.1" [label="sifter.1\nText no text", shape=ellipse];
  "sifter.3.0" [label="sifter.3.0\nValue 0.5", shape=ellipse];
  "port" -> "catch" [label="1 local port", style=dashed, color="#606060"];
  "catch" -> "a \"quoted\" name" [label="7 bufffer", style=dashed, color="#606060"];
  "a \"quoted\" name" -> "sifter" [label="0 OSC Message (Buffer)", style=dashed, color="#606060"];
  "sifter" -> "sifter.1" [label="1 OSC Address Pattern (Text)", style=dashed, color="#606060"];
  "sifter" -> "sifter.3.0" [label="3 OSC Argument (Value)", style=dashed, color="#606060"];
  "route" -> "sifter" [label="decoder"];
  "sifter.1" -> "route" [label="address", style=dashed, color="#606060"];
  "a \"quoted\" name" -> "route" [label="message", style=dashed, color="#606060"];
  "sifter.3.0" -> "route" [label="numbers", style=dashed, color="#606060"];
  "route" -> "level" [label="/1/fader*", style=dashed, color="#606060"];
  "drain" -> "catch" [label="reader"];
  "drain" -> "route" [label="handler"];
  "port" -> "show" [label="", style=dashed, color="#606060"];
  "level" -> "show" [label="", style=dashed, color="#606060"];
}
)dot");
}

}  // namespace
