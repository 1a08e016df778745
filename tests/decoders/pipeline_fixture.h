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
        host::LinkChild(*sieve, 0, &input);
        host::LinkChild(*sieve, 1, &timeStamp);
        host::LinkChild(*sieve, 2, &message);
        host::LinkChild(*sieve, 3, sifter.get());
        host::LinkChild(*sieve, 4, &tree);
        host::LinkChild(*sifter, 0, &message);
        host::LinkChild(*sifter, 1, &address);
        host::LinkChild(*sifter, 2, &text);
        host::LinkChild(*sifter, 3, &x);
        host::LinkChild(*sifter, 3, &y);
    }
    float Run(const Bytes& bytes) {
        SetContents(input, bytes);
        return sieve->GetFloat();
    }

    std::unique_ptr<Bundlesieve> sieve = testing_support::MakeChannel<Bundlesieve>();
    std::unique_ptr<Argsifter> sifter = testing_support::MakeChannel<Argsifter>();
    host::BufferChannel input, message;
    host::ValueChannel timeStamp, x, y;
    host::TextChannel address, text;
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
