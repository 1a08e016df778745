#pragma once
// An Argsifter with all its children linked, fed one packet at a time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/channels.h"
#include "tests/support/sink_capture.h"

namespace osc_testing {

// An Argsifter with an input Buffer, an address Text, three text and three value children and
// a type-tag Text.
class ArgsifterTest : public ::testing::Test {
protected:
    static constexpr int childCount = 3;

    ArgsifterTest() {
        sifter->LinkChild(0, &input);
        sifter->LinkChild(1, &address);
        for (auto& t : texts) sifter->LinkChild(2, &t);
        for (auto& v : values) sifter->LinkChild(3, &v);
        sifter->LinkChild(4, &typeTags);
    }

    float Run(const Bytes& bytes) {
        osc_testing::SetContents(input, bytes);
        capture.Clear();
        return sifter->GetFloat();
    }
    // The value the channel holds, without evaluating it again.
    float Stored() { return sifter->Aco_FloatChannel::GetFloat(); }
    std::vector<std::string> Debug() const { return capture.Texts(SinkLevel::Debug); }
    std::vector<std::string> Warnings() const { return capture.Texts(SinkLevel::Warning); }
    static std::string Text(const A3d_TextChannel& t) { return t.GetText() ? t.GetText() : "<none>"; }

    std::unique_ptr<Argsifter> sifter = testing_support::MakeChannel<Argsifter>();
    A3d_BufferChannel input;
    A3d_TextChannel address;
    A3d_TextChannel texts[childCount];
    A3d_ValueChannel values[childCount];
    A3d_TextChannel typeTags;
    testing_support::SinkCapture capture;
};

}  // namespace osc_testing
