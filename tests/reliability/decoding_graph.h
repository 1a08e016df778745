#pragma once
#include <memory>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/data_channels.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"

namespace reliability {

// A Bundlesieve walking the packet in `packet` through a real Argsifter (address, one string,
// one number) and a processing tree that counts its runs.
struct DecodingGraph {
    DecodingGraph() {
        sieve->LinkChild(0, &packet);
        sieve->LinkChild(1, &timeStamp);
        sieve->LinkChild(2, &message);
        sieve->LinkChild(3, sifter.get());
        sieve->LinkChild(4, &tree);
        sifter->LinkChild(0, &message);
        sifter->LinkChild(1, &address);
        sifter->LinkChild(2, &text);
        sifter->LinkChild(3, &x);
    }

    std::unique_ptr<Bundlesieve> sieve = testing_support::MakeChannel<Bundlesieve>();
    std::unique_ptr<Argsifter> sifter = testing_support::MakeChannel<Argsifter>();
    A3d_BufferChannel packet, message;
    A3d_ValueChannel timeStamp, x;
    A3d_TextChannel address, text;
    RunCounter tree;
};

}  // namespace reliability
