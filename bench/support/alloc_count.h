#pragma once
#include <cstdint>

#include <benchmark/benchmark.h>

namespace bench {

// Heap allocations made by this process so far: every call of operator new and of malloc,
// calloc and realloc, from our code, the host library, the plug-ins or a peer library alike.
// False from AllocationsCounted() when the build cannot count them (sanitizers keep their own
// allocator).
std::uint64_t AllocationCount();
bool AllocationsCounted();

// Counts the allocations made while it lives and reports them as the benchmark's `allocs`
// counter, per iteration. Construct it right before the timed loop, call Report right after.
class AllocationMeter {
public:
    AllocationMeter() : start_(AllocationCount()) {}
    void Report(benchmark::State& state) const;

private:
    std::uint64_t start_;
};

}  // namespace bench
