#pragma once
// The graph that decodes a bundle: a Bundlesieve whose message Buffer feeds an Argsifter, and a
// processing tree that notes, at each run, what the Argsifter's children hold.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"

namespace osc_testing {

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
        sieve->LinkChild(0, &input);
        sieve->LinkChild(1, &timeStamp);
        sieve->LinkChild(2, &message);
        sieve->LinkChild(3, sifter.get());
        sieve->LinkChild(4, &tree);
        sifter->LinkChild(0, &message);
        sifter->LinkChild(1, &address);
        sifter->LinkChild(2, &text);
        sifter->LinkChild(3, &x);
        sifter->LinkChild(3, &y);
    }
    float Run(const Bytes& bytes) {
        SetContents(input, bytes);
        return sieve->GetFloat();
    }

    std::unique_ptr<Bundlesieve> sieve = testing_support::MakeChannel<Bundlesieve>();
    std::unique_ptr<Argsifter> sifter = testing_support::MakeChannel<Argsifter>();
    A3d_BufferChannel input, message;
    A3d_ValueChannel timeStamp, x, y;
    A3d_TextChannel address, text;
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
