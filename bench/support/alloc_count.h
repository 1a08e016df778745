#pragma once
#include <benchmark/benchmark.h>

#include "tests/support/allocation_counter.h"

namespace bench {

// Counts the heap allocations made while it lives, from our code, the host library, the
// plug-ins or a peer library alike, and reports them as the benchmark's `allocs` counter, per
// iteration. Construct it right before the timed loop, call Report right after.
class AllocationMeter {
public:
    AllocationMeter() { allocation_counter::Start(); }
    void Report(benchmark::State& state) const {
        const auto made = static_cast<double>(allocation_counter::Stop());
        state.counters["allocs"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
    }
};

}  // namespace bench
