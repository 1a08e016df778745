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
        host::LinkChild(*sifter, Argsifter::bufferSlot, &input);
        host::LinkChild(*sifter, Argsifter::addressSlot, &address);
        for (auto& t : texts) host::LinkChild(*sifter, Argsifter::textSlot, &t);
        for (auto& v : values) host::LinkChild(*sifter, Argsifter::valueSlot, &v);
        host::LinkChild(*sifter, Argsifter::typeTagSlot, &typeTags);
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
    host::BufferChannel input;
    host::TextChannel address;
    host::TextChannel texts[childCount];
    host::ValueChannel values[childCount];
    host::TextChannel typeTags;
    testing_support::SinkCapture capture;
};

}  // namespace osc_testing
