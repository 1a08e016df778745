// Bundlesieve on any Buffer, driving a real Argsifter through the shared message Buffer and a
// processing tree that checks, at each run, what one element left behind. A second graph has
// the input alone, so that every path without a decoder is walked too.
#include <cmath>
#include <cstring>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "fuzz/fuzz_support.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/decoding_graph.h"

namespace {

constexpr std::size_t areaSize = 1518;
constexpr std::int32_t elementAreaSize = 800;

// The processing tree: counts its runs and checks the element it was run for.
class TreeProbe : public A3d_Channel {
public:
    A3d_BufferChannel* message = nullptr;
    A3d_TextChannel* address = nullptr;
    int runs = 0;

    void CallChannel() noexcept override {
        ++runs;
        FUZZ_CHECK(message->GetSize() >= 0 && message->GetSize() <= elementAreaSize);
        FUZZ_CHECK(fuzzing::TextLength(address->GetText()) < 128 ||
                   std::strcmp(address->GetText(), Argsifter::notUnderstoodAddress) == 0);
    }
};

// The decoding graph with two text and two value children and the probe as its tree; not
// wired, its Bundlesieve keeps only the input.
struct Graph : testing_support::DecodingGraph {
    TreeProbe tree;

    explicit Graph(bool wired) : DecodingGraph(2, 2) {
        if (!wired) {
            for (std::int32_t slot = 1; slot <= 3; ++slot) host::ClearSlot(*sieve, slot);
            return;
        }
        LinkTree(tree);
        tree.message = &message;
        tree.address = &address;
    }
};

void Evaluate(Graph& g, bool wired, const std::uint8_t* data, std::size_t size) {
    const std::int32_t n = static_cast<std::int32_t>(size);
    g.packet.SetData(data, n);
    g.tree.runs = 0;
    const float status = g.sieve->GetFloat();

    FUZZ_CHECK(status == std::floor(status));
    if (size > areaSize || size <= 5 || (data[0] != '#' && data[0] != '/')) {
        FUZZ_CHECK(status == -1.0f);
        FUZZ_CHECK(g.tree.runs == 0);
    } else if (data[0] == '/') {
        // A single message: handed over once, the tree not run.
        FUZZ_CHECK(g.tree.runs == 0);
        FUZZ_CHECK(wired ? (status == 1.0f || status <= 0.0f) : status == -111.0f);
        // The decoder was handed the whole packet.
        if (wired) FUZZ_CHECK(g.message.GetSize() == n && std::memcmp(g.message.GetData(), data, size) == 0);
    } else {
        // A bundle: every element that completed had its tree run, and no more than four bytes
        // of packet make an element.
        if (status > 0.0f) FUZZ_CHECK(g.tree.runs == static_cast<int>(status));
        FUZZ_CHECK(g.tree.runs <= static_cast<int>(size) / 4);
        // Without a decoder the first element aborts (-111); an empty or malformed bundle ends
        // without one.
        if (!wired) FUZZ_CHECK(status <= 0.0f);
    }
    FUZZ_CHECK(g.packet.GetSize() == n);
    FUZZ_CHECK(size == 0 || std::memcmp(g.packet.GetData(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool installed = (fuzzing::SinkCounter::Install(), true);
    (void)installed;
    static Graph wired(true);
    static Graph bare(false);

    Evaluate(wired, true, data, size);
    Evaluate(bare, false, data, size);
    return 0;
}
