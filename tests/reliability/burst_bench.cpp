// Where burst loss starts: 10 000 datagrams to Portcatch or Harkport on loopback, sender rate
// against evaluation rate against the socket's receive queue. Each run is one burst; its
// counters are the figures of docs/reliability.md.
//   build-rel/bin/burst_bench [--benchmark_filter=...]
// Arguments: reader (0 Portcatch, 1 Harkport), sender rate (datagrams/s, 0 unpaced),
// evaluation rate (evaluations/s, 0 as fast as possible), receive queue asked for (KiB, 0 as
// the endpoint sets it up).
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
        // The queue as the endpoint sets it up, and as the platform's default (104 KiB asked,
        // 208 KiB granted on Linux), a middle size, and the endpoint's 4 MiB asked explicitly.
        for (int queue : {0, 104, 1024, 4096}) {
            // Free-running evaluation against an unpaced and a paced sender.
            b->Args({reader, 0, 0, queue});
            b->Args({reader, 100000, 0, queue});
            // channelhost-style frame rates, sender unpaced.
            for (int rate : {60, 1000, 10000, 100000}) {
                if (rate == 60 && queue != 104) continue;  // draining 10 000 at 60/s takes minutes
                b->Args({reader, 0, rate, queue});
            }
            // Sender paced at the evaluation rate.
            if (queue == 104)
                for (int rate : {1000, 10000}) b->Args({reader, rate, rate, queue});
        }
    }
}

BENCHMARK(BurstOf10000)->Apply(Arguments)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
