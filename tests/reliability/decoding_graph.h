#pragma once
#include <memory>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"

namespace reliability {

// A Bundlesieve walking the packet in `packet` through a real Argsifter (address, one string,
// one number) and a processing tree that counts its runs.
struct DecodingGraph {
    DecodingGraph() {
        host::LinkChild(*sieve, 0, &packet);
        host::LinkChild(*sieve, 1, &timeStamp);
        host::LinkChild(*sieve, 2, &message);
        host::LinkChild(*sieve, 3, sifter.get());
        host::LinkChild(*sieve, 4, &tree);
        host::LinkChild(*sifter, 0, &message);
        host::LinkChild(*sifter, 1, &address);
        host::LinkChild(*sifter, 2, &text);
        host::LinkChild(*sifter, 3, &x);
    }

    std::unique_ptr<Bundlesieve> sieve = testing_support::MakeChannel<Bundlesieve>();
    std::unique_ptr<Argsifter> sifter = testing_support::MakeChannel<Argsifter>();
    host::BufferChannel packet, message;
    host::ValueChannel timeStamp, x;
    host::TextChannel address, text;
    RunCounter tree;
};

}  // namespace reliability
