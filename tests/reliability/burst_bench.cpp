// Where burst loss starts: 10 000 datagrams to Portcatch or Harkport on loopback, sender rate
// against evaluation rate against the socket's receive queue. Each run is one burst; its
// counters are the figures of docs/reliability.md.
//   build-rel/bin/burst_bench [--benchmark_filter=...]
// Arguments: reader (0 Portcatch, 1 Harkport), sender rate (datagrams/s, 0 unpaced),
// evaluation rate (evaluations/s, 0 as fast as possible), receive queue asked for (KiB, 0 as
// the socket layer sets it up).
#include <benchmark/benchmark.h>

#include "tests/reliability/burst.h"

namespace {

void BurstOf10000(benchmark::State& state) {
    reliability::BurstOptions options;
    options.harkport = state.range(0) != 0;
    options.sendRate = static_cast<double>(state.range(1));
    options.evaluationRate = static_cast<double>(state.range(2));
    options.receiveQueue = static_cast<int>(state.range(3) * 1024);
    reliability::BurstResult r;
    for (auto _ : state) r = reliability::RunBurst(options);
    state.counters["arrived"] = r.arrived;
    state.counters["lost"] = r.lost;
    state.counters["firstLost"] = r.firstLost;
    state.counters["evals"] = static_cast<double>(r.evaluations);
    state.counters["queueB"] = r.grantedQueue;
    state.counters["sendMs"] = r.sendSeconds * 1000.0;
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int reader : {0, 1}) {
        // Free-running evaluation against an unpaced and a paced sender.
        b->Args({reader, 0, 0, 0});
        b->Args({reader, 100000, 0, 0});
        // channelhost-style frame rates, sender unpaced, then paced at the frame rate.
        for (int rate : {60, 1000, 10000, 100000}) b->Args({reader, 0, rate, 0});
        for (int rate : {1000, 10000}) b->Args({reader, rate, rate, 0});
        // The same slow evaluations with the receive queue enlarged.
        for (int queue : {1024, 4096}) {
            b->Args({reader, 0, 0, queue});
            for (int rate : {1000, 10000, 100000}) b->Args({reader, 0, rate, queue});
        }
    }
}

BENCHMARK(BurstOf10000)->Apply(Arguments)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
