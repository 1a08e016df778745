// Writing one pixel: Dotdabber through the host layer, beside the bare texture calls that one
// evaluation must make (lock the pixel, store its four bytes, unlock, mark the texture dirty).
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_count.h"
#include "bench/support/host_setup.h"
#include "texture/dotdabber.h"

namespace {

// Row and column differ, so a mix-up of the two would write to column 10, row 20, and the check at
// column 20, row 10 would notice.
constexpr std::int32_t side = 64;
constexpr std::int32_t row = 10;
constexpr std::int32_t column = 20;
// Red 1.0, green 0.5, blue 0.25, alpha 1.0 in memory order blue, green, red, alpha.
constexpr std::uint8_t pixel[4] = {63, 127, 255, 255};

void WriteRaw(benchmark::State& state) {
    bench::Children children;
    host::TextureChannel* target = children.Texture(side, side);
    host::Texture* texture = target->StandIn();
    // A writable copy, because the loop passes it to DoNotOptimize; the constexpr array could be
    // folded into the store as a constant.
    std::uint8_t bgra[4];
    std::memcpy(bgra, pixel, sizeof bgra);
    RECT rect{column, row, column, row};
    auto write = [&] {
        // pBits points at the start of the locked rectangle, so the four bytes go there without
        // any pitch arithmetic.
        D3DLOCKED_RECT locked{};
        if (texture->LockRect(0, &locked, &rect, 0) == D3D_OK) std::memcpy(locked.pBits, bgra, sizeof bgra);
        texture->UnlockRect(0);
        texture->AddDirtyRect(nullptr);
    };
    // One write is verified before the measurement starts. PixelAt takes the column first, then
    // the row.
    write();
    if (std::memcmp(texture->PixelAt(column, row), pixel, sizeof pixel) != 0)
        return bench::Fail(state, "the stand-in texture did not take the pixel");
    bench::AllocationMeter allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bgra);
        write();
        // Makes the compiler treat the texture's memory as read here, so it cannot drop or merge
        // the stores of successive passes.
        benchmark::ClobberMemory();
    }
    allocations.Report(state);
}

// Dotdabber slots: 0 the texture, 1 row, 2 column, 3 to 6 red, green, blue, alpha.
void WriteDotdabber(benchmark::State& state) {
    // Declared before the channel and so destroyed after it, which keeps the linked children alive
    // for as long as the channel.
    bench::Children children;
    std::string error;
    bench::ChannelPtr channel = bench::CreatePlugin("Dotdabber", &error);
    if (!channel) return bench::Fail(state, error);
    host::TextureChannel* target = children.Texture(side, side);
    // The colours have to come out as the bytes in `pixel`, which takes truncation: 0.25 * 255 =
    // 63.75 gives 63 and 0.5 * 255 = 127.5 gives 127, where rounding would give 64 and 128.
    if (!bench::Link(*channel, Dotdabber::textureSlot, target) || !bench::Link(*channel, Dotdabber::rowSlot, children.Value(static_cast<float>(row))) ||
        !bench::Link(*channel, Dotdabber::columnSlot, children.Value(static_cast<float>(column))) ||
        !bench::Link(*channel, Dotdabber::redSlot, children.Value(1.0f)) || !bench::Link(*channel, Dotdabber::greenSlot, children.Value(0.5f)) ||
        !bench::Link(*channel, Dotdabber::blueSlot, children.Value(0.25f)) || !bench::Link(*channel, Dotdabber::alphaSlot, children.Value(1.0f)))
        return bench::Fail(state, "the host refused a Dotdabber child");

    host::Texture* texture = target->StandIn();
    // No status is read from this call, so the texture is the evidence: it must hold the four
    // bytes and must have been unlocked again.
    channel->CallChannel();
    if (std::memcmp(texture->PixelAt(column, row), pixel, sizeof pixel) != 0 || texture->IsLocked())
        return bench::Fail(state, "Dotdabber did not write the pixel");
    // As for the decoders, a repeated evaluation has to write no sink line, or the loop would time
    // that output too.
    std::int64_t lines = bench::SinkLinesWritten();
    channel->CallChannel();
    if (bench::SinkLinesWritten() != lines) return bench::Fail(state, "Dotdabber writes " + bench::LastSinkLine());

    A3d_Channel* dabber = channel.get();
    bench::AllocationMeter allocations;
    for (auto _ : state) dabber->CallChannel();
    allocations.Report(state);
}

// Both names are looked up by bench_report, which sets no target for this pair and shows the ratio
// for information.
const int registered = [] {
    bench::RegisterChannelBenchmark("pixel/dotdabber/write", WriteDotdabber);
    benchmark::RegisterBenchmark("pixel/raw/write", WriteRaw);
    return 0;
}();

}  // namespace
