#pragma once
// The graph that decodes a packet, as the tests and fuzz targets wire it: a Bundlesieve whose
// message Buffer is the input of a real Argsifter, evaluated as its decoder, and a processing
// tree the caller links, if any.
#include <cstdint>
#include <memory>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channels.h"

namespace testing_support {

class DecodingGraph {
public:
    static constexpr int maxArguments = 3;

    // The Argsifter writes an address, and its first `textCount` string and `valueCount` numeric
    // arguments (at most maxArguments each); the Bundlesieve writes the time stamp.
    explicit DecodingGraph(int textCount = 1, int valueCount = 1) {
        host::LinkChild(*sieve, Bundlesieve::packetSlot, &packet);
        host::LinkChild(*sieve, Bundlesieve::timeStampSlot, &timeStamp);
        host::LinkChild(*sieve, Bundlesieve::messageSlot, &message);
        host::LinkChild(*sieve, Bundlesieve::decoderSlot, sifter.get());
        host::LinkChild(*sifter, Argsifter::bufferSlot, &message);
        host::LinkChild(*sifter, Argsifter::addressSlot, &address);
        for (int i = 0; i < textCount && i < maxArguments; ++i) host::LinkChild(*sifter, Argsifter::textSlot, &texts[i]);
        for (int i = 0; i < valueCount && i < maxArguments; ++i) host::LinkChild(*sifter, Argsifter::valueSlot, &values[i]);
    }

    // `tree` runs once per bundle element. Either may be destroyed first: the host unlinks.
    void LinkTree(A3d_Channel& tree) { host::LinkChild(*sieve, Bundlesieve::treeSlot, &tree); }

    // The packet of `size` bytes at `data` put into the input Buffer, and the Bundlesieve's status.
    float Run(const void* data, std::size_t size) {
        packet.SetData(data, static_cast<std::int32_t>(size));
        return sieve->GetFloat();
    }

    host::BufferChannel packet;   // the Bundlesieve's input
    host::BufferChannel message;  // each element in turn, the Argsifter's input
    host::ValueChannel timeStamp;
    host::TextChannel address;
    host::TextChannel texts[maxArguments];
    host::ValueChannel values[maxArguments];
    std::unique_ptr<Bundlesieve> sieve = MakeChannel<Bundlesieve>();
    std::unique_ptr<Argsifter> sifter = MakeChannel<Argsifter>();
};

}  // namespace testing_support
