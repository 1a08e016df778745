// Argsifter on any Buffer: every byte string, of any length, as the message in its input Buffer,
// once with every output child linked and once with the input alone; then DecodeMessage with
// an argument offset taken from the input, near and far.
#include <cmath>
#include <cstring>
#include <vector>

#include "decoders/argsifter.h"
#include "fuzz/fuzz_support.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace {

constexpr int linkedTexts = 3;
constexpr int linkedValues = 3;
constexpr std::size_t areaSize = 1518;

struct Graph {
    std::unique_ptr<Argsifter> sifter = fuzzing::MakeChannel<Argsifter>();
    host::BufferChannel input;
    host::TextChannel address;
    host::TextChannel texts[linkedTexts];
    host::ValueChannel values[linkedValues];
    host::TextChannel typeTags;

    explicit Graph(bool outputs) {
        host::LinkChild(*sifter, Argsifter::bufferSlot, &input);
        if (!outputs) return;
        host::LinkChild(*sifter, Argsifter::addressSlot, &address);
        for (auto& t : texts) host::LinkChild(*sifter, Argsifter::textSlot, &t);
        for (auto& v : values) host::LinkChild(*sifter, Argsifter::valueSlot, &v);
        host::LinkChild(*sifter, Argsifter::typeTagSlot, &typeTags);
    }
    ~Graph() {
        // The channel goes first: the host unlinks a channel from its children as it ends it.
        sifter.reset();
    }
};

bool IsWhole(float status) { return status == std::floor(status); }

void CheckOutputs(const Graph& g) {
    const std::size_t address = fuzzing::TextLength(g.address.GetText());
    FUZZ_CHECK(address < 128 || std::strcmp(g.address.GetText(), Argsifter::notUnderstoodAddress) == 0);
    FUZZ_CHECK(fuzzing::TextLength(g.typeTags.GetText()) < 128);
    for (const auto& t : g.texts) FUZZ_CHECK(fuzzing::TextLength(t.GetText()) < areaSize);
}

void Evaluate(Graph& g, const std::uint8_t* data, std::size_t size) {
    const std::int32_t n = static_cast<std::int32_t>(size);
    g.input.SetData(data, n);
    const float status = g.sifter->GetFloat();

    FUZZ_CHECK(IsWhole(status));
    FUZZ_CHECK(status == -1.0f || status == -3.0f || status >= 0.0f);
    if (size > areaSize || size <= 5) {
        FUZZ_CHECK(status == -1.0f);
    } else if (data[0] == '#') {
        FUZZ_CHECK(status == -3.0f);
    } else if (data[0] != '/') {
        FUZZ_CHECK(status == -1.0f);
    } else {
        // At most one argument per character of a type tag string that fits its 128-byte field.
        FUZZ_CHECK(status >= 0.0f && status <= 127.0f);
    }
    // The Buffer is only read.
    FUZZ_CHECK(g.input.GetSize() == n);
    FUZZ_CHECK(size == 0 || std::memcmp(g.input.GetData(), data, size) == 0);
    CheckOutputs(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool installed = (fuzzing::SinkCounter::Install(), true);
    (void)installed;
    static Graph full(true);
    static Graph bare(false);

    Evaluate(full, data, size);
    Evaluate(bare, data, size);

    // DecodeMessage takes any argument offset: near ones from the input's first two bytes, and
    // one so far that adding it to a position wraps around.
    unsigned int start = size >= 2 ? static_cast<unsigned int>(data[0] | (data[1] << 8)) : 0u;
    const int near = full.sifter->DecodeMessage(start, static_cast<unsigned int>(size), static_cast<unsigned int>(size));
    FUZZ_CHECK(near >= 0 && near <= 127);
    const int far = full.sifter->DecodeMessage(0xFFFFFFF0u, 0u, 0u);
    FUZZ_CHECK(far >= 0 && far <= 127);
    CheckOutputs(full);
    return 0;
}
