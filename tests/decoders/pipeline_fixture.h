#pragma once
// The graph that decodes a bundle: a Bundlesieve whose message Buffer feeds an Argsifter, and a
// processing tree that notes, at each run, what the Argsifter's children hold.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decoders/bundlesieve.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/decoding_graph.h"

namespace osc_testing {

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() { graph.LinkTree(tree); }
    float Run(const Bytes& bytes) { return graph.Run(bytes.data(), bytes.size()); }

    // One text and two value children, x and y.
    testing_support::DecodingGraph graph{1, 2};
    std::unique_ptr<Bundlesieve>& sieve = graph.sieve;
    host::BufferChannel& input = graph.packet;
    host::BufferChannel& message = graph.message;
    host::ValueChannel& timeStamp = graph.timeStamp;
    host::ValueChannel& x = graph.values[0];
    host::ValueChannel& y = graph.values[1];
    host::TextChannel& address = graph.address;
    host::TextChannel& text = graph.texts[0];
    // One line per tree run: "address x y text" ("-" for no text).
    std::vector<std::string> runs;
    CallRecorder tree{[this] {
        std::ostringstream line;
        line << (address.GetText() ? address.GetText() : "-") << ' ' << x.GetFloat() << ' ' << y.GetFloat() << ' '
             << (text.GetText() ? text.GetText() : "-");
        runs.push_back(line.str());
    }};
};

}  // namespace osc_testing
