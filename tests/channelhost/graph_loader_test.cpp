// The graph loader in-process, with the real plug-in modules: what a good file builds, and one
// clear line for each problem of a bad one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "channelhost/graph_loader.h"
#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/route.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/texture.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/sink_capture.h"

namespace {

using channelhost::Graph;

// The fixture the loader tests share. One plug-in catalogue serves the whole suite, while the
// captured sinks, the trace lines and the problem list belong to a single test. A test hands a
// graph's text to Load, which runs the real loader over the real modules, then looks either at the
// graph that came back or at the problem lines. The graph is a local of the test body, so it goes
// before the trace output it was given a pointer to, and before the catalogue.
class LoaderTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the modules are loaded a single time
    // however many graphs the tests build. It is static, as googletest requires, and so can reach
    // the static catalogue but none of the per-test members.
    static void SetUpTestSuite() {
        testing_support::SinkCapture quiet;  // the modules write nothing at load, but be sure
        // Made before anything is asserted, so that the teardown has an object to delete even when
        // the check below fails and leaves this function early.
        catalog_ = new channelhost::PluginCatalog();
        std::vector<std::string> problems;
        catalog_->Load(TOOLKIT_PLUGIN_DIR, problems);
        // A module that does not load would show up later as unknown types in dozens of tests;
        // stopping here with the catalogue's own words points at the cause.
        ASSERT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    // Runs after the last test of the suite. The tests hold their graphs in locals, so no graph is
    // left by the time the catalogue is deleted.
    static void TearDownTestSuite() {
        delete catalog_;
        // Leaves no dangling pointer behind if the suite is set up a second time in the same
        // process, as with googletest's repeat option; the set-up then assigns a fresh catalogue.
        catalog_ = nullptr;
    }

    // Collects what Trace channels write, one string for each line, so that a test can compare a
    // whole run's output at once.
    struct Output : channelhost::TraceOutput {
        std::vector<std::string> lines;
        // Builds the string from the pointer and the length given, so the text needs no
        // terminating zero and the line stays valid after the caller reuses its buffer.
        void WriteLine(const char* text, std::size_t length) override { lines.emplace_back(text, length); }
    };

    // Loads a graph text the way most tests here want it. A null result means the file was
    // refused, and the reasons are then in the member `problems`; a loaded graph may still carry
    // warnings, which are kept in the graph itself.
    std::unique_ptr<Graph> Load(const std::string& text) {
        // A test may load several graphs in turn. Without this the lines of an earlier load would
        // still be there, and the checks for exactly one problem would fail on the second bad
        // file.
        problems.clear();
        channelhost::LoadContext context;
        context.plugins = catalog_;
        // The graph gets the address of a fixture member, so a graph must not be kept beyond the
        // test that loaded it.
        context.traceOutput = &traces;
        // The loader puts this name in front of each problem and warning line, which is why the
        // expected texts below begin with "g.json: ". No file of that name is read.
        context.source = "g.json";
        return channelhost::LoadGraph(text, context, problems);
    }

    // Static because the suite's set-up and teardown run without a fixture object. Tests use it
    // through LoadContext and leave its ownership here.
    static channelhost::PluginCatalog* catalog_;
    // Stands for as long as the test runs, so output the modules write while a graph is loaded or
    // destroyed can be searched afterwards; the test of refused files looks for a destructor
    // message here.
    testing_support::SinkCapture sinks;
    Output traces;
    // What the last Load reported. It is a member rather than a result so that an assertion on the
    // graph can print the reasons when loading fails unexpectedly.
    std::vector<std::string> problems;
};

// A static member needs this one definition outside its class. It stays null until the suite's
// set-up fills it.
channelhost::PluginCatalog* LoaderTest::catalog_ = nullptr;

// The graph of the design notes.
constexpr const char* designGraph = R"({
  "channels": [
    { "name": "port",   "type": "Value", "value": 9000 },
    { "name": "mode",   "type": "Value", "value": 6 },
    { "name": "packet", "type": "Buffer" },
    { "name": "catch",  "type": "Portcatch", "children": { "1": "port", "2": "mode", "7": "packet" } },
    { "name": "addr",   "type": "Text" },
    { "name": "x",      "type": "Value" },
    { "name": "sifter", "type": "Argsifter", "children": { "0": "packet", "1": "addr", "3": ["x"] } },
    { "name": "show",   "type": "Trace", "children": ["addr", "x"] }
  ],
  "run": ["catch", "sifter", "show"],
  "frames": 0,
  "rate": 60
})";

// Follows each link of the graph above from the channel back to the name in the file. The channels
// are looked up by name and compared by address, so a second channel made by mistake under the
// same settings would not pass.
TEST_F(LoaderTest, TheDesignGraphLinksEveryChildWhereTheFileSays) {
    auto graph = Load(designGraph);
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    A3d_Channel* catchChannel = graph->Find("catch");
    A3d_Channel* sifter = graph->Find("sifter");
    ASSERT_TRUE(catchChannel && sifter);
    EXPECT_STREQ(catchChannel->GetChannelName(), "catch");
    EXPECT_STREQ(catchChannel->GetChannelType().typeName, "Portcatch");
    // The key in "children" is the slot number itself and not a position in the list of entries:
    // "7" is the third entry of the catch but lands at slot 7. Slot 0, which the file leaves out,
    // stays null.
    EXPECT_EQ(catchChannel->GetChild(1), graph->Find("port"));
    EXPECT_EQ(catchChannel->GetChild(2), graph->Find("mode"));
    EXPECT_EQ(catchChannel->GetChild(7), graph->Find("packet"));
    EXPECT_EQ(catchChannel->GetChild(0), nullptr);
    EXPECT_EQ(sifter->GetChild(0), graph->Find("packet"));
    // Slot 3 is given as a list, so its links are asked for by slot and position; "x" is the
    // single entry and sits at position 0.
    EXPECT_EQ(sifter->GetChildFromLinkPosition(3, 0), graph->Find("x"));
    // An Argsifter's slot 2 is left out of the file, and a repeating slot without entries has no
    // links rather than one null link.
    EXPECT_EQ(host::GetLinkCount(*sifter, 2), 0);
    ASSERT_EQ(graph->run.size(), 3u);
    EXPECT_EQ(graph->run[0], catchChannel);
    EXPECT_EQ(graph->run[2], graph->Find("show"));
    // The field is optional, and an empty optional equals no number. This therefore also proves
    // that a 0 in the file is kept as a given value and not treated as a field left out; the rate
    // below is checked the same way.
    EXPECT_EQ(graph->frames, std::uint64_t{0});
    EXPECT_EQ(graph->rate, 60.0);
    EXPECT_TRUE(graph->pictures.empty());
    EXPECT_TRUE(traces.lines.empty()) << "loading evaluates nothing";
}

// One channel of each host data type, with the fields the type takes, compared with what the
// channel then holds. The numbers, -2.5 and 0.5 among them, have exact binary forms, so plain
// equality holds.
TEST_F(LoaderTest, HostTypesTakeTheirFields) {
    auto graph = Load(R"({"channels": [
        {"name": "v", "type": "Value", "value": -2.5},
        {"name": "t", "type": "Text", "text": "hello"},
        {"name": "n", "type": "Text", "text": null},
        {"name": "b", "type": "Buffer", "hex": "2f 67 6F00"},
        {"name": "e", "type": "Buffer"},
        {"name": "vec", "type": "Value Vector", "vector": [1, 2, 0.5]},
        {"name": "m", "type": "Matrix", "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]},
        {"name": "tex", "type": "Texture", "width": 4, "height": 3, "png": "out.png"},
        {"name": "filled", "type": "Texture", "width": 2, "height": 2, "fill": [1, 0.5, 0, 1]},
        {"name": "once", "type": "Value", "oncePerFrame": true, "comment": "any text"}],
      "run": [], "description": "host types"})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("v"))->GetFloat(), -2.5f);
    EXPECT_STREQ(A3d_As<A3d_TextChannel>(graph->Find("t"))->GetText(), "hello");
    // A null in the file becomes a null pointer, which is a different state from an empty text and
    // must survive loading.
    EXPECT_EQ(A3d_As<A3d_TextChannel>(graph->Find("n"))->GetText(), nullptr);
    A3d_BufferChannel* b = A3d_As<A3d_BufferChannel>(graph->Find("b"));
    // An assertion rather than an expectation, because the next line reads four bytes from the
    // data pointer and must not run on a shorter buffer. The hex text mixes both letter cases, and
    // "6F00" has no blank between its two bytes.
    ASSERT_EQ(b->GetSize(), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(b->GetData(), b->GetData() + 4), (std::vector<std::uint8_t>{0x2F, 0x67, 0x6F, 0x00}));
    // A Buffer without "hex" is legal and starts with no bytes; decoders fill such buffers when
    // the graph runs.
    EXPECT_EQ(A3d_As<A3d_BufferChannel>(graph->Find("e"))->GetSize(), 0);
    A3d_Vector v = A3d_As<A3d_VectorChannel>(graph->Find("vec"))->GetVector();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 0.5f);
    // The sixteen numbers go into one flat array. The file gives an identity, so ones stand at
    // indexes 0, 5, 10 and 15 and zeros elsewhere.
    A3d_Matrix m = A3d_As<A3d_MatrixChannel>(graph->Find("m"))->GetMatrix();
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[1], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    host::TextureChannel* tex = host::TextureChannel::From(graph->Find("tex"));
    ASSERT_TRUE(tex->GetTexture());
    EXPECT_EQ(tex->GetLevelDesc(0).Width, 4u);
    EXPECT_EQ(tex->GetLevelDesc(0).Height, 3u);
    // Two Textures are in the file, but one of them names a "png", so a single picture is listed.
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(graph->pictures.size(), 1u);
    EXPECT_EQ(graph->pictures[0].path, "out.png");
    // A new texture is all zero, black and wholly transparent; fill gives every pixel its colour,
    // in the texture's byte order blue, green, red, alpha.
    const host::Texture* plain = tex->StandIn();
    const host::Texture* filled = host::TextureChannel::From(graph->Find("filled"))->StandIn();
    ASSERT_TRUE(plain && filled);
    // Two by two is the whole of "filled" and a corner of the 4 by 3 "tex", so the same
    // coordinates lie inside both textures.
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(std::vector<std::uint8_t>(plain->PixelAt(x, y), plain->PixelAt(x, y) + 4),
                      (std::vector<std::uint8_t>{0, 0, 0, 0}));
            // The file gives red 1, green 0.5, blue 0 and alpha 1. In byte order that is blue 0,
            // green 127, red 255, alpha 255: 0.5 times 255 is 127.5, and the fraction is dropped,
            // not rounded up to 128.
            EXPECT_EQ(std::vector<std::uint8_t>(filled->PixelAt(x, y), filled->PixelAt(x, y) + 4),
                      (std::vector<std::uint8_t>{0, 127, 255, 255}));
        }
    EXPECT_TRUE(filled->OutsideBytesIntact());
    A3d_Channel* once = graph->Find("once");
    // Begins a new frame for the render count. A channel marked oncePerFrame then answers true to
    // the first check and false to the second, so the order of these three lines is what is being
    // tested.
    host::AdvanceRenderCount();
    EXPECT_TRUE(once->CheckRenderCount());
    EXPECT_FALSE(once->CheckRenderCount());
    // The flag is off unless the file sets it: "v" answers true twice within the same frame in
    // which "once" has already refused.
    EXPECT_TRUE(graph->Find("v")->CheckRenderCount());
    EXPECT_TRUE(graph->Find("v")->CheckRenderCount());
    // The file names neither field, and the graph keeps that apart from a given 0, so whoever runs
    // the graph can choose its own default.
    EXPECT_FALSE(graph->frames.has_value());
    EXPECT_FALSE(graph->rate.has_value());
}

// Links to a repeating slot follow the order of the names in the list, not the order in which the
// channels are declared, and a single name counts as a list of one.
TEST_F(LoaderTest, RepeatingSlotsKeepLinkOrderAndTakeASingleName) {
    auto graph = Load(R"({"channels": [
        {"name": "buf", "type": "Buffer"},
        {"name": "a", "type": "Value"}, {"name": "b", "type": "Value"}, {"name": "s", "type": "Text"},
        {"name": "sifter", "type": "Argsifter", "children": {"0": "buf", "3": ["b", "a"], "2": "s"}},
        {"name": "smith", "type": "Packetsmith", "children": {"2": ["s", "a", "sifter"]}}],
      "run": ["sifter"]})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    A3d_Channel* sifter = graph->Find("sifter");
    // The list is ["b", "a"] while "a" is declared first, so finding "b" at position 0 shows that
    // the list decides. Decoders fill their arguments by position, so a changed order would send
    // values to the wrong channels.
    EXPECT_EQ(sifter->GetChildFromLinkPosition(3, 0), graph->Find("b"));
    EXPECT_EQ(sifter->GetChildFromLinkPosition(3, 1), graph->Find("a"));
    // Here the file writes a plain name instead of a list; it is linked at position 0 just as
    // ["s"] would be. That slot "2" comes after "3" in the file makes no difference.
    EXPECT_EQ(sifter->GetChildFromLinkPosition(2, 0), graph->Find("s"));
    A3d_Channel* smith = graph->Find("smith");
    EXPECT_EQ(host::GetLinkCount(*smith, 2), 3) << "a slot of any type takes a plug-in too";
}

// Slots that accept Value must also take channels that answer a number without being of type
// Value: plug-ins, Sequences, Ifs and Traces. A type wrongly refused would give a problem line and
// no graph, so loading at all is the main check; the link compared at the end is a sample.
TEST_F(LoaderTest, ValueSlotsTakePlugInValueChannelsSequencesAndIfs) {
    auto graph = Load(R"({"channels": [
        {"name": "packet", "type": "Buffer"},
        {"name": "sifter", "type": "Argsifter"},
        {"name": "trace", "type": "Trace", "children": ["sifter"]},
        {"name": "decode", "type": "Sequence", "children": ["sifter", "trace"]},
        {"name": "guard", "type": "If", "children": ["sifter", "trace"]},
        {"name": "sieve", "type": "Bundlesieve", "children": {"0": "packet", "3": "decode", "4": "trace"}},
        {"name": "sieve2", "type": "Bundlesieve", "children": {"3": "guard"}}],
      "run": ["sieve", "sieve2"]})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    EXPECT_EQ(graph->Find("sieve")->GetChild(3), graph->Find("decode"));
}

// The Sequence evaluates the Trace, and the Trace has the Sequence among its children. That is no
// loop, because the children of a Trace are not counted as evaluations; the same shape made of two
// Sequences is refused, as the case "loop of two" shows.
TEST_F(LoaderTest, ATraceMayReadAChannelThatEvaluatesIt) {
    auto graph = Load(R"({"channels": [
        {"name": "seq", "type": "Sequence", "children": ["show"]},
        {"name": "show", "type": "Trace", "children": ["seq"]}],
      "run": ["seq"]})");
    EXPECT_TRUE(graph) << ::testing::PrintToString(problems);
}

// Three Values have a "step", and each shows one way to go on: without end, wrapping, or stopping
// at "until". The fourth has none and must stay as it is.
TEST_F(LoaderTest, SteppingValuesAreCollected) {
    auto graph = Load(R"({"channels": [
        {"name": "up", "type": "Value", "value": 1, "step": 0.5},
        {"name": "saw", "type": "Value", "step": 0.25, "wrap": 1},
        {"name": "down", "type": "Value", "value": 3, "step": -1, "until": 0},
        {"name": "still", "type": "Value", "value": 3}],
      "run": []})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    // "still" has no step and so is not collected. Asserted, because stepping the wrong set would
    // make each sequence below fail without saying why.
    ASSERT_EQ(graph->steppers.size(), 3u);
    std::vector<std::vector<float>> seen(3);
    for (int frame = 0; frame < 5; ++frame) {
        // The step comes before the reading, so the first number seen is the start plus one step:
        // "up" starts at 1 and shows 1.5 first.
        graph->StepValues();
        // In the order of the expected sequences below; `seen` is indexed by the same position.
        const char* names[] = {"up", "saw", "down"};
        for (int i = 0; i < 3; ++i) seen[i].push_back(A3d_As<Aco_FloatChannel>(graph->Find(names[i]))->GetFloat());
    }
    EXPECT_EQ(seen[0], (std::vector<float>{1.5f, 2.0f, 2.5f, 3.0f, 3.5f}));
    // No "value" is given, so it starts from 0 and shows 0.25, 0.5 and 0.75. The next step reaches
    // the wrap of 1, which is itself outside the range, and gives 0.
    EXPECT_EQ(seen[1], (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f, 0.25f}));
    // From 3 by -1 it reaches the "until" of 0 at the third step and remains there. With a
    // negative step the limit is approached from above.
    EXPECT_EQ(seen[2], (std::vector<float>{2.0f, 1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("still"))->GetFloat(), 3.0f);
}

// From 0.5 a step of -1 gives -0.5, which lies below the range from 0 to 2; adding the wrap of 2
// brings it to 1.5. A plain remainder keeps the sign in C++ and would leave -0.5.
TEST_F(LoaderTest, ANegativeStepWrapsIntoTheRange) {
    auto graph = Load(R"({"channels": [{"name": "w", "type": "Value", "value": 0.5, "step": -1, "wrap": 2}], "run": []})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    graph->StepValues();
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("w"))->GetFloat(), 1.5f);
}

// The step leads to about -1e-8. Adding the wrap of 128 to that in float gives exactly 128, since
// neighbouring floats just below 128 lie about 7.6e-6 apart and the tiny difference is lost. The
// limit is outside the range, so the loader's stepping has to catch this rounding.
TEST_F(LoaderTest, AStepJustBelowZeroWrapsToZeroNotToTheLimit) {
    auto graph = Load(R"({"channels": [{"name": "w", "type": "Value", "value": 1e-8, "step": -2e-8, "wrap": 128}], "run": []})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    graph->StepValues();
    const float value = A3d_As<Aco_FloatChannel>(graph->Find("w"))->GetFloat();
    // The range is half open: 0 belongs to it and 128 does not. The two bounds are checked rather
    // than an exact value.
    EXPECT_GE(value, 0.0f);
    EXPECT_LT(value, 128.0f);
}

// The steps would give 0.75, 1.5 and 2.25. The second passes the limit of 1 and is set back onto
// it, and the third shows that the value then rests there instead of moving on.
TEST_F(LoaderTest, AnUntilOvershotByTheStepStopsOnIt) {
    auto graph = Load(R"({"channels": [{"name": "u", "type": "Value", "value": 0, "step": 0.75, "until": 1}], "run": []})");
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    graph->StepValues();
    graph->StepValues();
    graph->StepValues();
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("u"))->GetFloat(), 1.0f);
}

// Each bad file gives exactly one problem line, naming what is wrong where.
struct BadCase {
    // Streamed into each assertion about the case, since many of them share a line of the test and
    // could not be told apart otherwise.
    const char* label;
    // The whole text of the file, not just its channels. It is a std::string with a length of its
    // own because one case holds a zero byte: its valid document is 27 characters long, so the
    // zero is at offset 27, the number its message names.
    std::string graph;
    // Compared in full, so a change of wording in the loader has to be made here too. Long names
    // appear shortened: 199 letters followed by two 2-byte characters make 203 bytes, and a cut at
    // 200 would split the first of those characters, so the name ends after 199.
    std::string expected;  // the whole line after "g.json: "
};

// A graph of the given channels and run list.
std::string G(const std::string& channels, const std::string& run = "[]") {
    // The channels are pasted in as they are, so the caller writes the commas between them. The
    // run list is empty by default, which the loader accepts; a case about running names has to
    // pass its own.
    return R"({"channels": [)" + channels + R"(], "run": )" + run + "}";
}

// Ready-made channels for the cases below, each without a leading or trailing comma, so that they
// are joined with ",".
const std::string packet = R"({"name": "packet", "type": "Buffer"})";
const std::string addr = R"({"name": "addr", "type": "Text"})";
// The decoder defined next is built from this string and the one above. Strings at namespace scope
// are initialised from top to bottom, so it has to stay below both; it also brings their channels
// with it, and adding "port" again beside it would be a duplicate name.
const std::string port = R"({"name": "port", "type": "Value", "value": 9000})";
// A decoder for a Route: a Harkport writing a number into "port" and the address into "addr".
const std::string hark = port + "," + addr + R"(, {"name": "hark", "type": "Harkport", "children": {"4": "port", "7": "addr"}})";

// Each entry must be wrong in one way alone, because the test demands exactly one line for it.
// When a host type or a plug-in is added, the list of known types changes in "unknown type", in "a
// very long type name is cut" and in the test of several problems in one file. Limits are tried
// just past their edge where possible: a Texture of 4096 by 4096 uses up all 16777216 pixels, so a
// second one of a single pixel is refused.
std::vector<BadCase> BadCases() {
    return {
        {"syntax", R"({"channels": [)", "JSON syntax error: parse error at line 1, column 15: syntax error while parsing "
                                        "value - unexpected end of input; expected '[', '{', or a literal"},
        {"empty file", "", "JSON syntax error: parse error at line 1, column 1: syntax error while parsing value - "
                           "unexpected end of input; expected '[', '{', or a literal"},
        {"number too large", R"({"channels": [{"name": "v", "type": "Value", "value": 1e999}], "run": []})",
         "JSON number out of range: number overflow parsing '1e999'"},
        {"not an object", "[1, 2]", "a graph file is a JSON object with \"channels\" and \"run\", not a list"},
        {"no channels", R"({"run": []})", "field \"channels\": missing; list the graph's channels there"},
        {"channels not a list", R"({"channels": {}, "run": []})",
         "field \"channels\": must be a list of channel objects, not an object"},
        {"unknown top field", R"({"channels": [], "run": [], "frame": 3})",
         "field \"frame\": not a field of a graph file (its fields: channels, run, frames, rate, description)"},
        {"channel not an object", G("7"),
         "channels[0]: a channel is an object with \"name\" and \"type\", not a number"},
        {"name missing", G(R"({"type": "Value"})"), "channels[0], field \"name\": missing"},
        {"name not a text", G(R"({"name": 3, "type": "Value"})"), "channels[0], field \"name\": must be a text, not a number"},
        {"name empty", G(R"({"name": "", "type": "Value"})"), "channels[0], field \"name\": must not be empty"},
        {"name with a newline", G(R"({"name": "a\nb", "type": "Value"})"),
         "channels[0], field \"name\": must not hold control characters"},
        {"duplicate name", G(port + "," + R"({"name": "port", "type": "Text"})"),
         "channel \"port\", field \"name\": duplicate name; channel \"port\" is already called so"},
        {"duplicate name with a quote and a backslash", G(R"({"name": "a\"b\\", "type": "Value"}, {"name": "a\"b\\", "type": "Text"})"),
         "channel \"a\\\"b\\\\\", field \"name\": duplicate name; channel \"a\\\"b\\\\\" is already called so"},
        {"type missing", G(R"({"name": "x"})"), "channel \"x\", field \"type\": missing"},
        {"type not a text", G(R"({"name": "x", "type": ["Value"]})"), "channel \"x\", field \"type\": must be a text, not a list"},
        {"unknown field", G(R"({"name": "v", "type": "Value", "vaule": 1})"),
         "channel \"v\", field \"vaule\": a Value channel has no such field (its fields: name, type, oncePerFrame, "
         "comment, value, step, wrap, until)"},
        {"field of another type", G(R"({"name": "v", "type": "Value", "children": ["x"]})"),
         "channel \"v\", field \"children\": a Value channel has no such field (its fields: name, type, oncePerFrame, "
         "comment, value, step, wrap, until)"},
        {"value not a number", G(R"({"name": "v", "type": "Value", "value": "9000"})"),
         "channel \"v\", field \"value\": must be a number, not a text"},
        {"value beyond a float", G(R"({"name": "v", "type": "Value", "value": 1e39})"),
         "channel \"v\", field \"value\": is out of the range of a float"},
        {"negative wrap", G(R"({"name": "v", "type": "Value", "step": 1, "wrap": -2})"),
         "channel \"v\", field \"wrap\": must not be negative"},
        {"wrap and until", G(R"({"name": "v", "type": "Value", "step": 1, "wrap": 2, "until": 1})"),
         "channel \"v\", field \"until\": a stepping Value either wraps or stops, it cannot do both"},
        {"text not a text", G(R"({"name": "t", "type": "Text", "text": 5})"),
         "channel \"t\", field \"text\": must be a text or null, not a number"},
        {"text with a zero", G(R"({"name": "t", "type": "Text", "text": "a\u0000b"})"),
         "channel \"t\", field \"text\": must not hold a zero character"},
        {"hex odd", G(R"({"name": "b", "type": "Buffer", "hex": "2F6"})"),
         "channel \"b\", field \"hex\": has an odd number of hex digits"},
        {"hex not hex", G(R"({"name": "b", "type": "Buffer", "hex": "2G"})"),
         "channel \"b\", field \"hex\": must hold hex digits two per byte, blanks between bytes allowed"},
        {"hex split byte", G(R"({"name": "b", "type": "Buffer", "hex": "2 F"})"),
         "channel \"b\", field \"hex\": must hold hex digits two per byte, blanks between bytes allowed"},
        {"vector of two", G(R"({"name": "v", "type": "Value Vector", "vector": [1, 2]})"),
         "channel \"v\", field \"vector\": must be a list of 3 numbers, not a list of 2"},
        {"vector element", G(R"({"name": "v", "type": "Value Vector", "vector": [1, "2", 3]})"),
         "channel \"v\", field \"vector\" [1]: must be a number, not a text"},
        {"matrix of fifteen", G(R"({"name": "m", "type": "Matrix", "matrix": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"),
         "channel \"m\", field \"matrix\": must be a list of 16 numbers, not a list of 15"},
        {"fill of three", G(R"({"name": "t", "type": "Texture", "width": 4, "height": 4, "fill": [0, 0, 0]})"),
         "channel \"t\", field \"fill\": must be a list of 4 numbers, not a list of 3"},
        {"fill beyond 1", G(R"({"name": "t", "type": "Texture", "width": 4, "height": 4, "fill": [0, 0, 2, 1]})"),
         "channel \"t\", field \"fill\" [2]: must be from 0 to 1 (red, green, blue, alpha)"},
        {"texture without height", G(R"({"name": "t", "type": "Texture", "width": 4})"),
         "channel \"t\", field \"height\": missing; a Texture needs its width and height in pixels"},
        {"texture of width 0", G(R"({"name": "t", "type": "Texture", "width": 0, "height": 4})"),
         "channel \"t\", field \"width\": must be a whole number from 1 to 4096"},
        {"texture too wide", G(R"({"name": "t", "type": "Texture", "width": 100000, "height": 4})"),
         "channel \"t\", field \"width\": must be a whole number from 1 to 4096"},
        {"texture width not whole", G(R"({"name": "t", "type": "Texture", "width": 2.5, "height": 4})"),
         "channel \"t\", field \"width\": must be a whole number from 1 to 4096"},
        {"textures too large together",
         G(R"({"name": "a", "type": "Texture", "width": 4096, "height": 4096},
              {"name": "b", "type": "Texture", "width": 1, "height": 1})"),
         "channel \"b\": the graph's Textures would hold more than 16777216 pixels together"},
        {"png not a text", G(R"({"name": "t", "type": "Texture", "width": 2, "height": 4, "png": true})"),
         "channel \"t\", field \"png\": must be the path of the PNG file to write, not true"},
        {"oncePerFrame not a flag", G(R"({"name": "v", "type": "Value", "oncePerFrame": 1})"),
         "channel \"v\", field \"oncePerFrame\": must be true or false, not a number"},
        {"unknown type", G(R"({"name": "c", "type": "Portcatcher"})"),
         "channel \"c\", field \"type\": unknown type \"Portcatcher\" (did you mean \"Portcatch\"?); known types: Value, Text, Buffer, Value Vector, "
         "Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match, Route, Argsifter, Bundlesieve, Dotdabber, Harkport, Packetsmith, Portcatch, "
         "Portfling; plug-ins searched for in \"" TOOLKIT_PLUGIN_DIR "\""},
        {"plug-in children a list", G(R"({"name": "catch", "type": "Portcatch", "children": ["port"]})"),
         "channel \"catch\", field \"children\": must be an object from slot number to channel name, not a list"},
        {"slot not a number", G(port + R"(, {"name": "catch", "type": "Portcatch", "children": {"one": "port"}})"),
         "channel \"catch\", children \"one\": not a slot number"},
        {"slot with a line break", G(port + R"(, {"name": "catch", "type": "Portcatch", "children": {"1\n2": "port"}})"),
         "channel \"catch\", children \"1\\n2\": not a slot number"},
        {"unknown field with a control character", G(R"({"name": "v", "type": "Value", "\u0007": 1})"),
         "channel \"v\", field \"\\u0007\": a Value channel has no such field (its fields: name, type, oncePerFrame, "
         "comment, value, step, wrap, until)"},
        {"png with a line break", G(R"({"name": "t", "type": "Texture", "width": 2, "height": 2, "png": "a\nb.png"})"),
         "channel \"t\", field \"png\": must not hold control characters"},
        {"negative slot", G(port + R"(, {"name": "catch", "type": "Portcatch", "children": {"-1": "port"}})"),
         "channel \"catch\", children \"-1\": not a slot number"},
        {"slot the type lacks", G(port + R"(, {"name": "catch", "type": "Portcatch", "children": {"12": "port"}})"),
         "channel \"catch\", children \"12\": Portcatch has no slot 12; its slots are 0 to 9"},
        {"child of a refused type", G(addr + R"(, {"name": "catch", "type": "Portcatch", "children": {"7": "addr"}})"),
         "channel \"catch\", children \"7\": slot 7 (\"OUT bufffer\") accepts Buffer, not \"addr\" of type Text"},
        {"plug-in refused by a plug-in's slot",
         G(R"({"name": "smith", "type": "Packetsmith"}, {"name": "sifter", "type": "Argsifter", "children": {"0": "smith"}})"),
         "channel \"sifter\", children \"0\": slot 0 (\"IN OSC Message (Buffer)\") accepts Buffer, not \"smith\" of "
         "type Packetsmith"},
        {"list to an ordinary slot", G(addr + R"(, {"name": "sifter", "type": "Argsifter", "children": {"1": ["addr"]}})"),
         "channel \"sifter\", children \"1\": a list given to an ordinary slot: slot 1 (\"OUT OSC Address Pattern "
         "(Text)\") takes one channel name"},
        {"child neither name nor list", G(R"({"name": "sifter", "type": "Argsifter", "children": {"3": true}})"),
         "channel \"sifter\", children \"3\": must be a channel name or a list of them, not true"},
        {"mode of no such name", G(R"({"name": "catch", "type": "Portcatch", "children": {"2": "buffers"}})"),
         "channel \"catch\", children \"2\": no channel named \"buffers\", and no mode of Portcatch's slot 2 (its "
         "modes: 0 text, 1 value, 2 vector, 3 matrix, 4 OSC, 5 hex, 6 buffer)"},
        {"literal of no kind", G(R"({"name": "catch", "type": "Portcatch", "children": {"1": {"value": 9000}}})"),
         "channel \"catch\", children \"1\": a channel's name or a value of its own: a number, {\"text\": ...}; not "
         "this object"},
        {"tag outside Packetsmith's arguments", G(R"({"name": "fling", "type": "Portfling", "children": {"4": {"i": 3}}})"),
         "channel \"fling\", children \"4\": a channel's name or a value of its own: a number, {\"text\": ...}; not "
         "this object"},
        {"literal named as a channel is", G(R"({"name": "catch.1", "type": "Value"}, {"name": "catch", "type": "Portcatch", "children": {"1": 9000}})"),
         "channel \"catch\", children \"1\": the channel this value makes would be called \"catch.1\", which another "
         "channel of the file is called already"},
        {"literal of the wrong type", G(R"({"name": "catch", "type": "Portcatch", "children": {"0": 127}})"),
         "channel \"catch\", children \"0\": slot 0 (\"IN local IP address\") accepts Text, not \"catch.0\" of type "
         "Value"},
        {"literal number out of range", G(R"({"name": "catch", "type": "Portcatch", "children": {"1": 1e39}})"),
         "channel \"catch.1\", field \"value\": is out of the range of a float"},
        {"list entry not a name", G(R"({"name": "sifter", "type": "Argsifter", "children": {"3": [null]}})"),
         "channel \"sifter\", children \"3\" [0]: must be a channel name, not null"},
        {"unknown child", G(R"({"name": "catch", "type": "Portcatch", "children": {"1": "nope"}})"),
         "channel \"catch\", children \"1\": no channel named \"nope\""},
        {"slot given twice", G(port + R"(, {"name": "p2", "type": "Value"},
            {"name": "catch", "type": "Portcatch", "children": {"1": "port", "01": "p2"}})"),
         "channel \"catch\", children \"01\": slot 1 already holds \"port\""},
        {"trace children an object", G(port + R"(, {"name": "show", "type": "Trace", "children": {"0": "port"}})"),
         "channel \"show\", field \"children\": must be a list of channel names, not an object"},
        {"trace child unknown", G(R"({"name": "show", "type": "Trace", "children": ["ghost"]})"),
         "channel \"show\", children [0]: no channel named \"ghost\""},
        {"trace changes not a flag", G(R"({"name": "show", "type": "Trace", "changes": "yes"})"),
         "channel \"show\", field \"changes\": must be true or false, not a text"},
        {"if with one child", G(port + R"(, {"name": "if", "type": "If", "children": ["port"]})"),
         "channel \"if\", field \"children\": an If takes two or three children: the condition, what runs when it is "
         "not zero, and optionally what runs when it is zero"},
        {"if on a text", G(addr + R"(, {"name": "if", "type": "If", "children": ["addr", "addr"]})"),
         "channel \"if\", children [0]: slot 0 (\"condition\") accepts Value, not \"addr\" of type Text"},
        {"if test no comparison", G(port + R"(, {"name": "if", "type": "If", "children": ["port", "port"], "test": "0"})"),
         "channel \"if\", field \"test\": must be a comparison and a number, such as \"> 0\" (one of >, >=, <, <=, "
         "==, !=)"},
        {"if test not a text", G(port + R"(, {"name": "if", "type": "If", "children": ["port", "port"], "test": 0})"),
         "channel \"if\", field \"test\": must be a comparison and a number, such as \"> 0\", not a number"},
        {"run missing", R"({"channels": []})", "field \"run\": missing; list the channels to evaluate each frame"},
        {"run not a list", R"({"channels": [], "run": "all"})", "field \"run\": must be a list of channel names, not a text"},
        {"run unknown", G(port, R"(["port", "ghost"])"), "field \"run\" [1]: no channel named \"ghost\""},
        {"run entry not a name", G(port, "[1]"), "field \"run\" [0]: must be a channel name, not a number"},
        {"frames negative", R"({"channels": [], "run": [], "frames": -1})",
         "field \"frames\": must be a whole number from 0 to 9223372036854775807"},
        {"frames not whole", R"({"channels": [], "run": [], "frames": 1.5})",
         "field \"frames\": must be a whole number from 0 to 9223372036854775807"},
        {"rate negative", R"({"channels": [], "run": [], "rate": -5})",
         "field \"rate\": must be a number of frames per second, 0 or more"},
        {"description not a text", R"({"channels": [], "run": [], "description": 1})",
         "field \"description\": must be a text, not a number"},
        {"a field given twice", G(R"({"name": "v", "type": "Value", "value": 1, "value": 2})"),
         "channel \"v\", field \"value\": given more than once; the file must say which it means"},
        {"a name given twice", G(R"({"name": "a", "type": "Value", "name": "b"})"),
         "channel \"b\", field \"name\": given more than once; the file must say which it means"},
        {"children given twice", G(port + R"(, {"name": "s", "type": "Sequence", "children": ["port"], "children": []})"),
         "channel \"s\", field \"children\": given more than once; the file must say which it means"},
        {"a slot given twice", G(port + R"(, {"name": "catch", "type": "Portcatch", "children": {"1": "port", "1": "port"}})"),
         "channel \"catch\", children \"1\": given more than once; the file must say which it means"},
        {"run given twice", R"({"channels": [], "run": [], "run": []})",
         "field \"run\": given more than once; the file must say which it means"},
        {"a key twice in the second channel", G(port + R"(, {"name": "t", "type": "Text", "text": "a", "text": "b"})"),
         "channel \"t\", field \"text\": given more than once; the file must say which it means"},
        {"text after a zero byte", std::string(R"({"channels": [], "run": []})") + std::string(1, '\0') + "junk",
         "holds a zero byte at offset 27; a graph file is JSON text and nothing follows it"},
        {"text after the document", R"({"channels": [], "run": []} {})",
         "JSON syntax error: parse error at line 1, column 29: syntax error while parsing value - unexpected '{'; "
         "expected end of input"},
        {"rate too slow to count its period", R"({"channels": [], "run": [], "rate": 1e-300})",
         "field \"rate\": must be 0 or at least 1e-09 frames per second (one frame in about 31 years); a slower "
         "rate's frame period cannot be counted"},
        {"a very long type name is cut", G(R"({"name": "x", "type": ")" + std::string(100000, 'T') + "\"}"),
         "channel \"x\", field \"type\": unknown type \"" + std::string(200, 'T') + "...\" (100000 bytes); known "
         "types: Value, Text, Buffer, Value Vector, Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match, Route, Argsifter, Bundlesieve, "
         "Dotdabber, Harkport, Packetsmith, Portcatch, Portfling; plug-ins searched for in \"" TOOLKIT_PLUGIN_DIR "\""},
        {"a very long name is cut at a character", G(R"({"name": ")" + std::string(199, 'n') + "\u00e9\u00e9" + R"(", "type": "Value", "x": 1})"),
         "channel \"" + std::string(199, 'n') + "...\" (203 bytes), field \"x\": a Value channel has no such field "
         "(its fields: name, type, oncePerFrame, comment, value, step, wrap, until)"},
        {"loop of two", G(R"({"name": "a", "type": "Sequence", "children": ["b"]},
                             {"name": "b", "type": "Sequence", "children": ["a"]})"),
         "channel \"a\", field \"children\": evaluation loop a -> b -> a; a channel cannot evaluate itself"},
        {"drain without its child", G(R"({"name": "d", "type": "Drain", "children": []})"),
         "channel \"d\", field \"children\": a Drain takes one or two children: the reader it evaluates, and what "
         "handles each datagram the reader takes"},
        {"drain of a text", G(addr + R"(, {"name": "d", "type": "Drain", "children": ["addr"]})"),
         "channel \"d\", children [0]: slot 0 (\"evaluated while it takes datagrams\") accepts Value, not \"addr\" of type Text"},
        {"drain arrival a text", G(port + "," + addr + R"(, {"name": "d", "type": "Drain", "children": ["port"], "arrived": "addr"})"),
         "channel \"d\", field \"arrived\": slot 2 (\"written by the reader for every datagram (its sender port)\") "
         "accepts Value, not \"addr\" of type Text"},
        {"drain arrival a list", G(port + R"(, {"name": "d", "type": "Drain", "children": ["port"], "arrived": ["port"]})"),
         "channel \"d\", field \"arrived\": must be a channel name, not a list"},
        {"drain arrival unknown", G(port + R"(, {"name": "d", "type": "Drain", "children": ["port"], "arrived": "from"})"),
         "channel \"d\", field \"arrived\": no channel named \"from\""},
        {"trace numbers without tags", G(port + R"(, {"name": "show", "type": "Trace", "numbers": ["port"]})"),
         "channel \"show\", field \"numbers\": needs \"tags\": the Text holding the message's type tags, which say "
         "how many of these the message has"},
        {"trace strings without tags", G(addr + R"(, {"name": "show", "type": "Trace", "strings": ["addr"]})"),
         "channel \"show\", field \"strings\": needs \"tags\": the Text holding the message's type tags, which say "
         "how many of these the message has"},
        {"trace tags a value", G(port + R"(, {"name": "show", "type": "Trace", "tags": "port"})"),
         "channel \"show\", field \"tags\": slot 1 (\"type tags of the message traced\") accepts Text, not \"port\" "
         "of type Value"},
        {"trace tags a list", G(addr + R"(, {"name": "show", "type": "Trace", "tags": ["addr"]})"),
         "channel \"show\", field \"tags\": must be a channel name, not a list"},
        {"trace numbers of a text", G(addr + R"(, {"name": "t", "type": "Text"}, {"name": "show", "type": "Trace", "tags": "t", "numbers": ["addr"]})"),
         "channel \"show\", field \"numbers\" [0]: slot 2 (\"numbers, as many shown as the tags count\") accepts "
         "Value, not \"addr\" of type Text"},
        {"trace strings of a value", G(port + "," + addr + R"(, {"name": "show", "type": "Trace", "tags": "addr", "strings": ["port"]})"),
         "channel \"show\", field \"strings\" [0]: slot 3 (\"strings, as many shown as the tags count\") accepts "
         "Text, not \"port\" of type Value"},
        {"trace numbers not names", G(addr + R"(, {"name": "show", "type": "Trace", "tags": "addr", "numbers": 3})"),
         "channel \"show\", field \"numbers\": must be a channel name or a list of them, not a number"},
        {"trace numbers entry not a name", G(addr + R"(, {"name": "show", "type": "Trace", "tags": "addr", "numbers": [1]})"),
         "channel \"show\", field \"numbers\" [0]: must be a channel name, not a number"},
        {"trace number also a child", G(port + "," + addr + R"(, {"name": "show", "type": "Trace", "children": ["port"], "tags": "addr", "numbers": ["port"]})"),
         "channel \"show\", field \"numbers\": \"port\" is also one of the children; name it only here, so that it "
         "shows only when the message has it"},
        {"trace tags also a child", G(addr + R"(, {"name": "show", "type": "Trace", "children": ["addr"], "tags": "addr"})"),
         "channel \"show\", field \"tags\": \"addr\" is also one of the children; name it only here, so that it "
         "shows only when the message has it"},
        {"a value has no tags", G(addr + R"(, {"name": "v", "type": "Value", "tags": "addr"})"),
         "channel \"v\", field \"tags\": a Value channel has no such field (its fields: name, type, oncePerFrame, "
         "comment, value, step, wrap, until)"},
        {"route without its table", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"]})"),
         "channel \"r\", field \"routes\": missing; a Route needs its table, a list of routes such as "
         "{\"pattern\": \"/1/fader1\", \"to\": \"fader\", \"then\": \"send\"}"},
        {"route without its address", G(port + R"(, {"name": "r", "type": "Route", "children": ["port"], "routes": [{"pattern": "/a", "then": "port"}]})"),
         "channel \"r\", field \"address\": missing; a Route needs the Text its decoder writes the address into "
         "(an Argsifter's slot 1, a Harkport's slot 7), which it finds itself only over an Argsifter or a Harkport"},
        {"route table an object", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": {"/a": "port"}})"),
         "channel \"r\", field \"routes\": must be a list of routes, not an object"},
        {"route not an object", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": ["/a"]})"),
         "channel \"r\", field \"routes\" [0]: a route is an object with \"pattern\" and \"to\" or \"then\", not a text"},
        {"route field misspelt", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "then": "port", "too": "port"}]})"),
         "channel \"r\", field \"routes\" [0], field \"too\": not a field of a route (its fields: pattern, to, then)"},
        {"route without pattern", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"then": "port"}]})"),
         "channel \"r\", field \"routes\" [0]: has no \"pattern\": the OSC address pattern of the messages it takes"},
        {"route pattern broken", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a{b", "then": "port"}]})"),
         "channel \"r\", field \"routes\" [0], field \"pattern\": not an address pattern: the '{' at character 3 is not closed by a '}'"},
        {"route that does nothing", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a"}]})"),
         "channel \"r\", field \"routes\" [0]: does nothing: give it \"to\" (the Values and Texts that take the "
         "message's arguments), \"then\" (the channels evaluated for the message), or both"},
        {"route to a buffer", G(hark + "," + packet + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "to": "packet"}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\": a route writes the message's arguments into Values "
         "and Texts, not into \"packet\" of type Buffer"},
        {"route to a number", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "to": 3}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\": must be a channel name or a list of them, not a number"},
        {"route to no channel", G(hark + R"(, {"name": "v", "type": "Value"}, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "to": ["v", "fader"]}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\" [1]: no channel named \"fader\""},
        {"route takes more numbers than it has", G(hark + R"(, {"name": "v", "type": "Value"}, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "to": ["v", "v"]}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\": takes 2 number(s), but the Route has 1 in \"numbers\" to take them from"},
        {"route takes a string it cannot have", G(hark + R"(, {"name": "label", "type": "Text"})" + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "to": "label"}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\": takes 1 string(s), but the Route has 0 in \"strings\" to take them from"},
        {"route runs no channel", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "then": "send"}]})"),
         "channel \"r\", field \"routes\" [0], field \"then\": no channel named \"send\""},
        {"route runs itself", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "then": "r"}]})"),
         "channel \"r\", field \"children\": evaluation loop r -> r; a channel cannot evaluate itself"},
        {"route of two decoders", G(port + "," + addr + R"(, {"name": "r", "type": "Route", "children": ["port", "port"], "address": "addr", "routes": [{"pattern": "/a", "then": "port"}]})"),
         "channel \"r\", field \"children\": a Route takes one child: the decoder it evaluates"},
        {"route address a value", G(port + R"(, {"name": "r", "type": "Route", "children": ["port"], "address": "port", "routes": [{"pattern": "/a", "then": "port"}]})"),
         "channel \"r\", field \"address\": slot 1 (\"the address the decoder writes\") accepts Text, not \"port\" of type Value"},
        {"route with an empty pattern", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "", "then": "port"}]})"),
         "channel \"r\", field \"routes\" [0], field \"pattern\": is empty; an OSC address pattern begins with '/'"},
        {"route pattern without its slash", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "1/fader1", "then": "port"}]})"),
         "channel \"r\", field \"routes\" [0], field \"pattern\": would never match: an OSC address, and so its "
         "pattern, begins with '/'"},
        {"route writes its own address", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "strings": [], "routes": [{"pattern": "/label", "to": "addr"}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\": \"addr\" is what the Route reads the message from "
         "(its address, numbers, strings or message); a route writes the arguments elsewhere"},
        {"route writes the numbers it reads", G(hark + R"(, {"name": "r", "type": "Route", "children": ["hark"], "routes": [{"pattern": "/a", "to": "port"}]})"),
         "channel \"r\", field \"routes\" [0], field \"to\": \"port\" is what the Route reads the message from "
         "(its address, numbers, strings or message); a route writes the arguments elsewhere"},
        {"route waits for a number the decoder reads", G(hark + R"(, {"name": "in", "type": "Value"}, {"name": "h2", "type": "Harkport", "children": {"1": "in", "7": "addr2"}},
                                                        {"name": "addr2", "type": "Text"}, {"name": "v", "type": "Value"},
                                                        {"name": "r", "type": "Route", "children": ["h2"], "numbers": ["in"], "routes": [{"pattern": "/a", "to": "v"}]})"),
         "channel \"r\", field \"numbers\": \"in\" is not linked where the decoder \"h2\" writes (at an OUT slot): "
         "the Route would wait for a message in a channel the decoder never writes"},
        {"route reads a number from a channel that counts no writes", G(hark + R"(, {"name": "s", "type": "Scale", "children": ["port"]}, {"name": "v", "type": "Value"},
                                                        {"name": "r", "type": "Route", "children": ["hark"], "numbers": ["s"], "routes": [{"pattern": "/a", "to": "v"}]})"),
         "channel \"r\", field \"numbers\": must name Values, the host's data channels, not \"s\" of type Scale"},
        {"two readers of one port", G(port + R"(, {"name": "a", "type": "Portcatch", "children": {"1": "port"}},
                                              {"name": "b", "type": "Harkport", "children": {"1": "port"}})"),
         "channel \"b\", children \"1\": listens on UDP port 9000, where \"a\" listens already; a port takes one "
         "reader, the second one's bind would fail (-10048) and it would hear nothing all run"},
        {"two readers of the default port, one on every address", G(R"({"name": "here", "type": "Text", "text": "127.0.0.1"},
                                              {"name": "a", "type": "Harkport", "children": {"0": "here"}},
                                              {"name": "b", "type": "Portcatch"})"),
         "channel \"b\": listens on UDP port 5000 (the default), where \"a\" listens already; a port takes one "
         "reader, the second one's bind would fail (-10048) and it would hear nothing all run"},
        {"drain bound zero", G(port + R"(, {"name": "d", "type": "Drain", "max": 0, "children": ["port"]})"),
         "channel \"d\", field \"max\": must be a whole number from 1 to 1000000"},
        {"drain bound not whole", G(port + R"(, {"name": "d", "type": "Drain", "max": 2.5, "children": ["port"]})"),
         "channel \"d\", field \"max\": must be a whole number from 1 to 1000000"},
        {"drain of itself", G(R"({"name": "d", "type": "Drain", "children": ["d"]})"),
         "channel \"d\", field \"children\": evaluation loop d -> d; a channel cannot evaluate itself"},
        {"scale by a text", G(port + R"(, {"name": "s", "type": "Scale", "factor": "2", "children": ["port"]})"),
         "channel \"s\", field \"factor\": must be a number, not a text"},
        {"scale of two", G(port + R"(, {"name": "s", "type": "Scale", "children": ["port", "port"]})"),
         "channel \"s\", field \"children\": a Scale takes one child: the value channel it evaluates"},
        {"match without pattern", G(addr + R"(, {"name": "m", "type": "Match", "children": ["addr"]})"),
         "channel \"m\", field \"pattern\": missing; a Match needs the OSC address pattern to match, such as \"/1/fader*\""},
        {"match pattern broken", G(addr + R"(, {"name": "m", "type": "Match", "pattern": "/a[b", "children": ["addr"]})"),
         "channel \"m\", field \"pattern\": not an address pattern: the '[' at character 3 is not closed by a ']'"},
        {"match pattern a number", G(addr + R"(, {"name": "m", "type": "Match", "pattern": 1, "children": ["addr"]})"),
         "channel \"m\", field \"pattern\": must be an OSC address pattern text, not a number"},
        {"match of two", G(addr + R"(, {"name": "m", "type": "Match", "pattern": "/a", "children": ["addr", "addr"]})"),
         "channel \"m\", field \"children\": a Match takes one child: the Text holding the address"},
        {"match of a value", G(port + R"(, {"name": "m", "type": "Match", "pattern": "/a", "children": ["port"]})"),
         "channel \"m\", children [0]: slot 0 (\"address matched\") accepts Text, not \"port\" of type Value"},
        {"plug-in evaluating itself", G(R"({"name": "sieve", "type": "Bundlesieve", "children": {"4": "sieve"}})"),
         "channel \"sieve\", field \"children\": evaluation loop sieve -> sieve; a channel cannot evaluate itself"},
    };
}

// Evaluates the three host types for real, after checking their links. The run list plays no part
// here: the test asks the channels for their values itself.
TEST_F(LoaderTest, DrainMatchAndScaleTakeTheirChildAndFields) {
    // "d" names "m" as its child before "m" is declared. That loads, because names are resolved
    // against the whole file and not just the part above.
    auto graph = Load(G(port + "," + addr + R"(,
        {"name": "d", "type": "Drain", "max": 7, "children": ["m"]},
        {"name": "m", "type": "Match", "pattern": "/1/fader{1,2}", "children": ["addr"]},
        {"name": "plain", "type": "Drain", "children": ["port"]},
        {"name": "volume", "type": "Scale", "factor": 100, "offset": 1, "children": ["port"]},
        {"name": "same", "type": "Scale", "children": ["port"]})", R"(["d"])"));
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    A3d_Channel* d = graph->Find("d");
    EXPECT_EQ(d->GetChild(0), graph->Find("m"));
    EXPECT_EQ(graph->Find("m")->GetChild(0), graph->Find("addr"));
    // Slot "1" of no decoder is involved here; the test writes the address itself. The pattern's
    // braces offer 1 and 2, so "/1/fader2" matches.
    A3d_As<A3d_TextChannel>(graph->Find("addr"))->SetText("/1/fader2");
    host::AdvanceRenderCount();
    // A Match answers 1 for as long as its text matches: the bound of 7 ends the drain.
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(d)->GetFloat(), 7.0f);
    // The child always answers 9000, so nothing but the bound ends this drain. The result is the
    // number of evaluations that answered and not their sum, which would be 9000 times as large.
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("plain"))->GetFloat(), 10000.0f) << "the default bound";
    // Now the text ends in 3, which the braces do not offer. The Match answers 0 at the first
    // evaluation, the Drain stops there and has counted none, all within the same frame as before.
    A3d_As<A3d_TextChannel>(graph->Find("addr"))->SetText("/1/fader3");
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(d)->GetFloat(), 0.0f);
    // 9000 times 100 plus 1. The factor is applied before the offset, as the other order would
    // give 900100, and the result is still exact in a float.
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("volume"))->GetFloat(), 900001.0f);
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(graph->Find("same"))->GetFloat(), 9000.0f) << "times 1 plus 0 by default";
}

// The fields that name channels are linked at their slots (one name stands for a list of one, as
// in a plug-in's slots): a Trace fed by a real decoder shows the message at hand only, and a
// Drain's arrival Value is its arrival slot.
TEST_F(LoaderTest, TraceArgumentsAndDrainArrivalAreLinkedAtTheirSlots) {
    // The Argsifter writes the address, strings, numbers and tags into the same channels that the
    // Trace names. The Sequence lists the sifter first, so each evaluation decodes a message
    // before the Trace shows it.
    auto graph = Load(G(R"({"name": "message", "type": "Buffer"}, {"name": "address", "type": "Text"},
        {"name": "tags", "type": "Text"}, {"name": "s1", "type": "Text"},
        {"name": "v1", "type": "Value"}, {"name": "v2", "type": "Value"}, {"name": "v3", "type": "Value"}, {"name": "v4", "type": "Value"},
        {"name": "sifter", "type": "Argsifter", "children": {"0": "message", "1": "address", "2": ["s1"], "3": ["v1", "v2", "v3", "v4"], "4": "tags"}},
        {"name": "osc", "type": "Trace", "children": ["address"], "tags": "tags", "numbers": ["v1", "v2", "v3", "v4"], "strings": "s1"},
        {"name": "decode", "type": "Sequence", "children": ["sifter", "osc"]},
        {"name": "port", "type": "Value"},
        {"name": "drain", "type": "Drain", "children": ["decode"], "arrived": "port"})"));
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    // "arrived" is a field of its own in the file, but it ends up as an ordinary link, at a slot
    // apart from the children.
    EXPECT_EQ(graph->Find("drain")->GetChildFromLinkPosition(channelhost::Drain::arrivalSlot, 0), graph->Find("port"));
    auto* message = A3d_As<A3d_BufferChannel>(graph->Find("message"));
    auto* decode = A3d_As<Aco_FloatChannel>(graph->Find("decode"));
    // Four numeric arguments, the last an integer. All of them land in Values, so the tags count
    // four numbers and no string, and "s1" must be missing from the first line.
    const testing_support::Bytes four =
        testing_support::OscBytes().String("/four").String(",fffi").Float(1).Float(2).Float(3).Int32(4);
    // Shorter than the message before and with its string first. It has one number, so "v2" to
    // "v4" must not be shown whatever they still hold.
    const testing_support::Bytes one = testing_support::OscBytes().String("/one").String(",sf").String("x").Float(9);
    message->SetData(four.data(), static_cast<std::int32_t>(four.size()));
    // Evaluated for its effect, the line written to `traces`; the number it answers is not needed.
    decode->GetFloat();
    message->SetData(one.data(), static_cast<std::int32_t>(one.size()));
    decode->GetFloat();
    // Within a line come the children, then the tags, the numbers and the strings. The second
    // message has its string before its number, yet "v1" is shown first, because the kinds are
    // counted separately: the one "f" takes the first number channel and the one "s" the first
    // string channel.
    EXPECT_EQ(traces.lines, (std::vector<std::string>{
                                "trace osc: address=\"/four\" tags=\",fffi\" v1=1 v2=2 v3=3 v4=4",
                                "trace osc: address=\"/one\" tags=\",sf\" v1=9 s1=\"x\"",
                            }));
}

// A Route's fields and table are linked at their slots, its decoder and each route's channels as
// channels it evaluates; one file's Route works with the real Argsifter behind it. What the file
// does not name, the Route takes from its Argsifter; without any Buffer for it to read, the
// graph loads with a warning.
TEST_F(LoaderTest, ARouteLinksItsFieldsAndTable) {
    // A template with two places to fill, MESSAGE and FIELDS, in capitals so that the search does
    // not stop at the channel named "message". Whatever is put in brings its own comma at the end,
    // so an empty text leaves valid JSON.
    const std::string channels = R"({"name": "message", "type": "Buffer"}, {"name": "address", "type": "Text"},
        {"name": "n1", "type": "Value"}, {"name": "s1", "type": "Text"},
        {"name": "sifter", "type": "Argsifter", "children": {MESSAGE "1": "address", "2": ["s1"], "3": ["n1"]}},
        {"name": "level", "type": "Value"}, {"name": "label", "type": "Text"},
        {"name": "shown", "type": "Trace", "children": ["level", "label"]},
        {"name": "route", "type": "Route", "children": ["sifter"], FIELDS
         "routes": [{"pattern": "/level", "to": "level", "then": "shown"}, {"pattern": "/label", "to": ["label"]}]})";
    // Fills a copy of the template, so each call starts again with both places open.
    auto with = [&](const std::string& message, const std::string& fields) {
        std::string text = channels;
        // 7 and 6 are the lengths of the two placeholder words. Replacing a different number of
        // characters would leave part of the word or eat into the JSON after it.
        text.replace(text.find("MESSAGE"), 7, message);
        text.replace(text.find("FIELDS"), 6, fields);
        return G(text);
    };
    // The same checks run twice, first with the four fields written out and then with none. Both
    // have to give identical links, which is the proof that the Route finds them through its
    // Argsifter.
    for (const std::string& fields : {std::string(R"("address": "address", "message": "message", "numbers": ["n1"], "strings": "s1",)"),
                                      std::string()}) {
        SCOPED_TRACE(fields.empty() ? "taken from the decoder" : "named");
        // The trace output belongs to the fixture and outlives the first graph. Without this the
        // second round would find the line of the first as well.
        traces.lines.clear();
        auto graph = Load(with(R"("0": "message",)", fields));
        ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
        EXPECT_TRUE(graph->warnings.empty()) << ::testing::PrintToString(graph->warnings);
        A3d_Channel* route = graph->Find("route");
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::decoderSlot, 0), graph->Find("sifter"));
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::addressSlot, 0), graph->Find("address"));
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::messageSlot, 0), graph->Find("message"));
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::numbersSlot, 0), graph->Find("n1"));
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::stringsSlot, 0), graph->Find("s1"));
        // The argument is the place of the route in the table, counted from 0: route 1 is
        // "/label", which writes into "label", and route 0 is "/level", which runs "shown". Route
        // 1 has no "then", so its slot is empty below.
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::TargetSlot(1), 0), graph->Find("label"));
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::ThenSlot(0), 0), graph->Find("shown"));
        EXPECT_EQ(route->GetChildFromLinkPosition(channelhost::Route::ThenSlot(1), 0), nullptr);
        auto* message = A3d_As<A3d_BufferChannel>(graph->Find("message"));
        // The order matters for the line expected afterwards. "/label" is first and runs no
        // channel, so it stores "hi" and writes nothing; "/level" then stores 0.5 and runs the
        // Trace, which shows both.
        for (const testing_support::Bytes& m : {testing_support::OscBytes().String("/label").String(",s").String("hi").bytes(),
                                                testing_support::OscBytes().String("/level").String(",f").Float(0.5f).bytes()}) {
            message->SetData(m.data(), static_cast<std::int32_t>(m.size()));
            EXPECT_EQ(A3d_As<Aco_FloatChannel>(route)->GetFloat(), 1.0f);
        }
        // One line for two messages. That it says 0.5 shows that a route writes its "to" channels
        // before it evaluates its "then" channels; the other way round the old level would appear.
        EXPECT_EQ(traces.lines, std::vector<std::string>{"trace shown: level=0.5 label=\"hi\""});
    }

    // Now the Argsifter has no Buffer at slot 0 and the Route names none, so there is no place to
    // take the message from.
    auto graph = Load(with("", ""));
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    // A warning does not refuse the file: the graph exists, the line is in the graph's own list,
    // and it has the same "g.json: " in front as a problem.
    EXPECT_EQ(graph->warnings, std::vector<std::string>{
                                   "g.json: channel \"route\", field \"message\": warning: not given; an Argsifter reads "
                                   "zero bytes for the arguments a message cut short lacks, and only with the Buffer it "
                                   "reads can the Route tell such a message from a whole one"});
}

// A slot given a value makes the Value or Text that holds it, named after where it stands; a
// mode by its name holds the mode's number; Packetsmith's arguments are named so that their
// first letter sends the type asked for. --set reaches them by those names.
TEST_F(LoaderTest, ALiteralChildIsAChannelOfItsOwnNamedAfterItsPlace) {
    // Kept in a variable because it is loaded twice, the second time with settings that change two
    // of the channels made from literals.
    const std::string graphText = G(R"({"name": "packet", "type": "Buffer"}, {"name": "buffer", "type": "Value", "value": 3},
        {"name": "catch", "type": "Portcatch", "children": {"0": {"text": "127.0.0.1"}, "1": 9000, "2": "Buffer", "7": "packet"}},
        {"name": "hark", "type": "Harkport", "children": {"1": 9001, "2": "hex", "3": {"text": null}}},
        {"name": "fling", "type": "Portfling", "children": {"2": "buffer"}},
        {"name": "index", "type": "Packetsmith", "children": {"2": [1.5, {"i": 7}, {"f": 2}, {"text": "hi"}, "buffer"]}},
        {"name": "build", "type": "Packetsmith", "children": {"1": {"text": "/x"}, "2": [{"i": 7}, 2]}})");
    auto graph = Load(graphText);
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    // Both helpers capture the graph pointer by reference, so after the second load further down
    // they read the new graph without being rebuilt. Naming the class in the call skips virtual
    // dispatch and reads the Value by the base class's own function.
    auto value = [&](const char* name) { return A3d_As<Aco_FloatChannel>(graph->Find(name))->Aco_FloatChannel::GetFloat(); };
    auto text = [&](const char* name) { return A3d_As<A3d_TextChannel>(graph->Find(name))->GetText(); };
    // The name is the owner's name, a dot and the slot number. In a repeating slot given as a list
    // the position follows as well, as in "index.2.1".
    EXPECT_STREQ(text("catch.0"), "127.0.0.1");
    EXPECT_EQ(value("catch.1"), 9000.0f);
    // Channel names are compared with their case, so "Buffer" is not the channel "buffer" declared
    // in this file. It is then tried as a mode of Portcatch, whose mode "buffer" has the number 6.
    EXPECT_EQ(value("catch.2"), 6.0f) << "a mode's name in any case";
    // Each plug-in numbers its own modes: "hex" is 1 for a Harkport, while for a Portcatch it is
    // 5.
    EXPECT_EQ(value("hark.2"), 1.0f);
    EXPECT_EQ(text("hark.3"), nullptr);
    // The name "buffer" is looked up among the channels first and found, so the slot is linked to
    // that channel and no Value is made for it.
    EXPECT_EQ(graph->Find("fling.2"), nullptr) << "a channel's name is that channel, a mode's name or not";
    EXPECT_EQ(graph->Find("fling")->GetChildFromLinkPosition(2, 0), graph->Find("buffer"));
    EXPECT_EQ(graph->Find("catch")->GetChildFromLinkPosition(1, 0), graph->Find("catch.1"));
    // Sent as f, i, f, s: the names begin with the tag; "index" would say i.
    A3d_Channel* index = graph->Find("index");
    // Asserted so that the loop below does not ask for the name of a link that is missing.
    ASSERT_EQ(host::GetLinkCount(*index, 2), 5);
    // A prefix is added where the first letter would say the wrong type. 1.5 and {"f": 2} are
    // floats, but "index" begins with i, so they become "f.index..."; {"i": 7} already begins
    // rightly, and a text gets no prefix.
    const char* expected[] = {"f.index.2.0", "index.2.1", "f.index.2.2", "index.2.3", "buffer"};
    for (int n = 0; n < 5; ++n) EXPECT_STREQ(index->GetChildFromLinkPosition(2, n)->GetChannelName(), expected[n]) << n;
    EXPECT_EQ(value("index.2.1"), 7.0f);
    // The reverse of the case above: "build" begins with b, so an integer needs the "i." in front,
    // while the plain 2 beside it can keep its bare name.
    EXPECT_STREQ(graph->Find("build")->GetChildFromLinkPosition(2, 0)->GetChannelName(), "i.build.2.0");
    EXPECT_STREQ(graph->Find("build")->GetChildFromLinkPosition(2, 1)->GetChannelName(), "build.2.1");
    EXPECT_STREQ(text("build.1"), "/x");

    // This load calls the loader directly because it needs settings, which the fixture's Load does
    // not pass on, so the list has to be emptied here.
    problems.clear();
    channelhost::LoadContext context;
    context.plugins = catalog_;
    context.source = "g.json";
    // Each entry is a name, an equals sign and the new value. A Value and a Text are both set,
    // each from the same plain form without quotes.
    context.settings = {"catch.1=9100", "catch.0=10.0.0.1"};
    // The new graph is complete before the assignment destroys the old one, so the two exist side
    // by side for a moment. Channel pointers taken from the first graph, such as `index`, must not
    // be used after this line.
    graph = channelhost::LoadGraph(graphText, context, problems);
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    EXPECT_EQ(value("catch.1"), 9100.0f);
    EXPECT_STREQ(text("catch.0"), "10.0.0.1");
}

// check weighs what routing one datagram may take: long patterns with wildcards early, matched
// against every message of a bundle, take longer than a frame and are warned of; the same table
// of short patterns is not, nor a Route that no Bundlesieve hands a bundle's messages.
TEST_F(LoaderTest, ARouteThatMayTakeLongerThanAFrameForOneDatagramIsWarnedOf) {
    // Builds a Route over an Argsifter with the given number of routes. Each pattern gets its
    // index at the end so that no two are equal, and `walked` adds a Bundlesieve that evaluates
    // the Route for each message of a bundle.
    auto graphOf = [](const std::string& pattern, std::size_t routes, bool walked) {
        std::string table;
        for (std::size_t r = 0; r < routes; ++r)
            table += std::string(r ? ", " : "") + R"({"pattern": ")" + pattern + std::to_string(r) + R"(", "then": "v"})";
        // The sifter's address is a literal without text. It makes the Text at slot 1 that the
        // Route needs, so the Route can leave out its own "address" field.
        return G(R"({"name": "packet", "type": "Buffer"}, {"name": "v", "type": "Value"},
            {"name": "sifter", "type": "Argsifter", "children": {"0": "packet", "1": {"text": null}}},
            {"name": "route", "type": "Route", "children": ["sifter"], "routes": [)" + table + R"(]})" +
                 (walked ? R"(, {"name": "sieve", "type": "Bundlesieve", "children": {"0": "packet", "2": "packet", "3": "route"}})" : ""));
    };
    // The wildcard stands at the start and a long tail follows it, so the tail may have to be
    // tried from many positions of an address. That, times 256 routes, is what makes the estimate
    // large.
    const std::string slow = "/*" + std::string(1000, 'a');
    auto graph = Load(graphOf(slow, 256, true));
    ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
    // One warning for the Route as a whole, not one for each of its 256 patterns.
    ASSERT_EQ(graph->warnings.size(), 1u) << ::testing::PrintToString(graph->warnings);
    // Searching backwards from position 0 can find a match only at the very start, so this asks
    // whether the line begins with the text. The estimated time comes right after it and is
    // deliberately left out of the comparison.
    EXPECT_EQ(graph->warnings[0].rfind("g.json: channel \"route\": warning: matching the addresses of one datagram (a bundle's "
                                       "messages, 1502 address characters at most) against every route may take about ", 0),
              0u) << graph->warnings[0];
    // The file gives no rate, and the warning then reckons with 60 frames a second: 1000 ms
    // divided by 60 is 16.7 ms.
    EXPECT_NE(graph->warnings[0].find("more than a frame (16.7 ms at 60 frames a second)"), std::string::npos);
    // Three graphs that must stay quiet: short patterns under a bundle; patterns as long as the
    // slow ones, but with 1003 fixed characters before the wildcard, which most addresses fail at
    // once; and an early wildcard with no Bundlesieve to multiply the work.
    for (const auto& [pattern, routes, walked] : {std::tuple<std::string, std::size_t, bool>{"/1/fader*", 256, true},
                                                  {std::string(1000, 'a').insert(0, "/a/") + "*", 256, true},
                                                  {"/*" + std::string(100, 'a'), 256, false}}) {
        graph = Load(graphOf(pattern, routes, walked));
        ASSERT_TRUE(graph) << ::testing::PrintToString(problems);
        // Twelve characters are enough to tell the patterns apart in a failure message, and the
        // long ones would fill the screen.
        EXPECT_TRUE(graph->warnings.empty()) << pattern.substr(0, 12) << ": " << ::testing::PrintToString(graph->warnings);
    }
}

// Readers share no port only where the system picks one for each (port 0) or where each listens
// on an address of its own; a Portfling sends from a port of its own.
TEST_F(LoaderTest, ReadersOfOnePortOnAddressesOfTheirOwnOrOfPortZeroLoad) {
    // 65536 does not fit into the 16 bits of a port and becomes 0, so "a" and "b" both ask the
    // system for a port and cannot collide. "c" and "d" share 9000 on two different addresses, and
    // "e" has the same number at its slot 1 but sends instead of listening.
    auto graph = Load(G(R"({"name": "zero", "type": "Value", "value": 65536}, {"name": "port", "type": "Value", "value": 9000},
        {"name": "here", "type": "Text", "text": "127.0.0.1"}, {"name": "there", "type": "Text", "text": "127.0.0.2"},
        {"name": "a", "type": "Portcatch", "children": {"1": "zero"}}, {"name": "b", "type": "Harkport", "children": {"1": "zero"}},
        {"name": "c", "type": "Portcatch", "children": {"0": "here", "1": "port"}},
        {"name": "d", "type": "Portcatch", "children": {"0": "there", "1": "port"}},
        {"name": "e", "type": "Portfling", "children": {"1": "port"}})"));
    EXPECT_TRUE(graph) << ::testing::PrintToString(problems);
}

// A reader shares its port with the first earlier reader on its own IP or on every address,
// and a reader on every address with the first earlier one at all.
TEST_F(LoaderTest, EachReaderOfATakenPortNamesTheFirstReaderItMeets) {
    // Five readers of one port, declared in an order that gives each of the last three a different
    // partner. "c" has no slot 0 and so listens on every address.
    auto graph = Load(G(R"({"name": "port", "type": "Value", "value": 9000},
        {"name": "one", "type": "Text", "text": "10.0.0.1"}, {"name": "two", "type": "Text", "text": "10.0.0.2"},
        {"name": "three", "type": "Text", "text": "10.0.0.3"},
        {"name": "a", "type": "Portcatch", "children": {"0": "one", "1": "port"}},
        {"name": "b", "type": "Portcatch", "children": {"0": "two", "1": "port"}},
        {"name": "c", "type": "Portcatch", "children": {"1": "port"}},
        {"name": "d", "type": "Harkport", "children": {"0": "two", "1": "port"}},
        {"name": "e", "type": "Harkport", "children": {"0": "three", "1": "port"}})"));
    EXPECT_FALSE(graph);
    // The part the three lines have in common; they differ in the reader reported and the reader
    // it met.
    const std::string rest = " listens already; a port takes one reader, the second one's bind would fail (-10048) "
                             "and it would hear nothing all run";
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "g.json: channel \"c\", children \"1\": listens on UDP port 9000, where \"a\"" + rest,
                            "g.json: channel \"d\", children \"1\": listens on UDP port 9000, where \"b\"" + rest,
                            "g.json: channel \"e\", children \"1\": listens on UDP port 9000, where \"c\"" + rest,
                        }));
}

// A loop through more channels than a line can name is named by its first ones and its length.
TEST_F(LoaderTest, ALongLoopIsNamedByItsFirstChannels) {
    // Twenty-five Sequences in a ring, each evaluating the next. The remainder sends s24 back to
    // s0; without it the last would name a channel s25 that does not exist, and the problem would
    // be a different one.
    std::string channels;
    for (int i = 0; i < 25; ++i)
        channels += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "type": "Sequence", "children": ["s)" +
                    std::to_string((i + 1) % 25) + "\"]}";
    EXPECT_FALSE(Load(G(channels)));
    std::string named;
    // Twenty names, s0 to s19, each followed by an arrow, so the text runs straight on into the
    // three dots.
    for (int i = 0; i < 20; ++i) named += "s" + std::to_string(i) + " -> ";
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    // A loop short enough to be named whole ends with its first channel again, as in "a -> b ->
    // a". A longer one breaks off and gives its length instead, so the line stays readable while
    // the size of the loop is still known.
    EXPECT_EQ(problems[0], "g.json: channel \"s0\", field \"children\": evaluation loop " + named +
                               "... (a loop through 25 channels); a channel cannot evaluate itself");
}

// Runs the whole table of bad files through the loader. Each must be refused with a single line,
// so a fault that sets off a second complaint elsewhere counts as a failure too.
TEST_F(LoaderTest, EachBadFileGivesOneLineNamingTheChannelAndField) {
    for (const BadCase& c : BadCases()) {
        auto graph = Load(c.graph);
        EXPECT_FALSE(graph) << c.label;
        // Asserted, since the next line reads the first problem. A wrong number of lines ends the
        // test at this case, and the later ones are then not tried, while a wrong wording lets the
        // loop go on.
        ASSERT_EQ(problems.size(), 1u) << c.label << ": " << ::testing::PrintToString(problems);
        // The table leaves out the source name that is the same for all cases; it is put back
        // here.
        EXPECT_EQ(problems[0], "g.json: " + c.expected) << c.label;
    }
}

// Loading goes on after the first fault, so that a user can mend a file in one pass. This graph
// has faults in fields, types, slots, children and the run list at once, and seven lines must come
// out.
TEST_F(LoaderTest, EveryProblemOfAFileIsReported) {
    auto graph = Load(G(port + "," + addr + R"(,
        {"name": "catch", "type": "Portcatch", "children": {"1": "port", "3": "port", "7": "addr", "20": "addr"}},
        {"name": "v", "type": "Value", "value": "x"},
        {"name": "w", "type": "Nothing"},
        {"name": "show", "type": "Trace", "children": ["w", "nobody"]})",
                        R"(["catch", "v", "nothing"])"));
    EXPECT_FALSE(graph);
    // The order shows the stages of loading. Channels are made first, which reports "v" and "w";
    // then children are linked, which reports "catch" and "show", although "catch" stands before
    // both in the file; the run list is last. "v" in the run list and "w" as a child bring no
    // further line, because their channels were reported already.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "g.json: channel \"v\", field \"value\": must be a number, not a text",
                            "g.json: channel \"w\", field \"type\": unknown type \"Nothing\"; known types: Value, Text, "
                            "Buffer, Value Vector, Matrix, Texture, Trace, Sequence, If, Scale, Drain, Match, Route, Argsifter, Bundlesieve, "
                            "Dotdabber, Harkport, Packetsmith, Portcatch, Portfling; plug-ins searched for in \"" TOOLKIT_PLUGIN_DIR "\"",
                            "g.json: channel \"catch\", children \"3\": slot 3 (\"OUT data (text)\") accepts Text, not "
                            "\"port\" of type Value",
                            "g.json: channel \"catch\", children \"7\": slot 7 (\"OUT bufffer\") accepts Buffer, not "
                            "\"addr\" of type Text",
                            "g.json: channel \"catch\", children \"20\": Portcatch has no slot 20; its slots are 0 to 9",
                            "g.json: channel \"show\", children [1]: no channel named \"nobody\"",
                            "g.json: field \"run\" [2]: no channel named \"nothing\"",
                        }))
        << "a link to a channel that could not be made is not reported twice";
}

// Each Sequence evaluates the one before it, so evaluating the last one would recurse through all
// of them. The depth is checked while loading, before anything is evaluated.
TEST_F(LoaderTest, ADeepChainOfEvaluationsIsRefusedNotRecursedInto) {
    std::string channels = R"({"name": "v", "type": "Value"})";
    // One more than the bound, and "v" at the bottom adds another: with a bound of 100 this makes
    // 101 Sequences and a chain of 102 channels.
    int length = channelhost::maxEvaluationDepth + 1;
    // The first Sequence evaluates "v" and each later one its predecessor, so the head of the
    // chain is the channel declared last.
    for (int i = 0; i < length; ++i) {
        std::string child = i == 0 ? "v" : "s" + std::to_string(i - 1);
        channels += R"(, {"name": "s)" + std::to_string(i) + R"(", "type": "Sequence", "children": [")" + child + "\"]}";
    }
    auto graph = Load(G(channels));
    EXPECT_FALSE(graph);
    ASSERT_EQ(problems.size(), 1u);
    // Only the part that names the bound is looked for; the channel at which the line is reported
    // is left open here. The 100 in the text has to follow maxEvaluationDepth if that changes.
    EXPECT_NE(problems[0].find("evaluations nest more than 100 channels deep"), std::string::npos) << problems[0];

    // One fewer level loads.
    channels = R"({"name": "v", "type": "Value"})";
    // Two Sequences fewer than before: 99 of them over "v" make 100 channels, which is the bound
    // itself and still allowed.
    for (int i = 0; i < length - 2; ++i) {
        std::string child = i == 0 ? "v" : "s" + std::to_string(i - 1);
        channels += R"(, {"name": "s)" + std::to_string(i) + R"(", "type": "Sequence", "children": [")" + child + "\"]}";
    }
    EXPECT_TRUE(Load(G(channels))) << ::testing::PrintToString(problems);
}

// The first two channels are fine and are made before the third is found to be wrong, so the
// loader holds a live plug-in instance at the moment it refuses the file.
TEST_F(LoaderTest, ChannelsOfARefusedFileAreDestroyedAgain) {
    auto graph = Load(G(port + R"(, {"name": "catch", "type": "Portcatch", "children": {"1": "port"}},
                                   {"name": "bad", "type": "Value", "value": []})"));
    EXPECT_FALSE(graph);
    // The module writes this line when an instance is destroyed. The result of Load is null, so
    // the test has no graph that could have done it; the loader itself must have cleaned up.
    EXPECT_TRUE(sinks.Contains("Portcatch: destructor call ...")) << "the instance made while loading is destroyed";
}

// The depth of brackets is counted on the raw text before the JSON parser sees it. The second case
// shows the order: its braces are never closed, yet the complaint is about depth and not about
// syntax.
TEST_F(LoaderTest, DeepNestingIsRefusedBeforeParsing) {
    struct Case {
        // A piece of JSON that is put where the "value" of a channel stands, already three levels
        // deep: the file's object, the list of channels and the channel's object. Sixty-one lists
        // inside reach 64, the most allowed, so that case gets past the count and fails just for
        // being a list.
        std::string inner;
        // The whole line this time, with "g.json: " included, unlike the table of bad files.
        std::string expected;
    } cases[] = {
        // Copying a parsed value recurses once per level: 100000 levels would overflow the stack.
        {std::string(100000, '[') + std::string(100000, ']'), "g.json: lists and objects nest more than 64 levels deep (line 2)"},
        {std::string(100000, '{'), "g.json: lists and objects nest more than 64 levels deep (line 2)"},
        // Brackets inside a text do not count; escaped quotes do not end it.
        {"\"\\\"" + std::string(1000, '[') + "\"", "g.json: channel \"v\", field \"value\": must be a number, not a text"},
        {std::string(61, '[') + std::string(61, ']'), "g.json: channel \"v\", field \"value\": must be a number, not a list"},
    };
    for (const Case& c : cases) {
        // The line break after the list's opening bracket puts the value on the second line, which
        // is the line the messages about depth have to name.
        auto graph = Load("{\"channels\": [\n{\"name\": \"v\", \"type\": \"Value\", \"value\": " + c.inner + "}], \"run\": []}");
        EXPECT_FALSE(graph);
        // Also guards the access below. A file refused for its depth must not be parsed afterwards
        // and complain a second time.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], c.expected);
    }
}

// Goes through LoadGraphFile, which opens the path itself. The cases are a missing file, a folder,
// a device and a FIFO, and each must end in one line that begins with the path as it was given.
TEST_F(LoaderTest, AFileThatCannotBeReadIsOneProblem) {
    // Sets neither a source nor a trace output: the path serves as the name in front of the
    // problems, and no graph comes into being that could trace.
    channelhost::LoadContext context;
    context.plugins = catalog_;
    std::vector<std::string> found;
    EXPECT_FALSE(channelhost::LoadGraphFile("/nonexistent/graph.json", context, found));
    // The end of the line is the system's own text for the error, so it has to match what the
    // platform says for a missing file.
    EXPECT_EQ(found, std::vector<std::string>{"/nonexistent/graph.json: cannot read: No such file or directory"});
    // The list is reused for the next path and emptied before each, so that every comparison sees
    // the lines of one call.
    found.clear();
    // Any existing folder would do; the source folder is one the build is sure to have. Opening a
    // folder for reading can succeed on Linux, so it needs a check of its own instead of relying
    // on the open to fail.
    EXPECT_FALSE(channelhost::LoadGraphFile(TOOLKIT_SOURCE_DIR, context, found));
    EXPECT_EQ(found, std::vector<std::string>{std::string(TOOLKIT_SOURCE_DIR) +
                                              ": cannot read: it is a folder, not a graph file"});
    // A device has no size to bound the read by, and a FIFO without a writer would block: both
    // are refused before anything is read.
    std::string fifo = testing::TempDir() + "graph_fifo_" + std::to_string(::getpid());
    // The name holds the process id, so that test programs running side by side do not take the
    // same path: mkfifo fails if the name exists already. Without the FIFO the loop below would
    // test a missing file, hence the assertion.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A check that came too late would show as a test that hangs, not as a failed comparison:
    // /dev/zero delivers bytes without end, and opening a FIFO to read waits for a writer.
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        found.clear();
        EXPECT_FALSE(channelhost::LoadGraphFile(path, context, found));
        EXPECT_EQ(found, std::vector<std::string>{path + ": cannot read: it is not a regular file (a device, a FIFO "
                                                         "or a socket has no end to wait for)"});
    }
    ::unlink(fifo.c_str());
}

// Guards the example files against changes in the loader, its field names or the plug-ins' slots.
// They are loaded and not run, so their behaviour is not covered here.
TEST_F(LoaderTest, EveryExampleLoads) {
    // The names are listed by hand, without folder and ending; a new example is tested once its
    // name is added.
    for (const char* name : {"loopback", "monitor", "harkport", "send", "pixels", "draw", "fader"}) {
        channelhost::LoadContext context;
        context.plugins = catalog_;
        context.traceOutput = &traces;
        // A fresh list for each file, so the message of a failure shows the problems of that
        // example alone. The check is an expectation, and the remaining examples are still tried
        // after one fails.
        std::vector<std::string> found;
        auto graph = channelhost::LoadGraphFile(std::string(TOOLKIT_SOURCE_DIR) + "/examples/" + name + ".json",
                                                context, found);
        EXPECT_TRUE(graph) << name << ": " << ::testing::PrintToString(found);
    }
}

}  // namespace
