// Routing one message by its address: a Route of 1 to 256 routes whose patterns the address
// does not match, so that what each further route costs a message is the slope of the times
// (bench_report prints it). The decoder stands still: it writes the same address every
// evaluation, as the host's Text keeps it, so the times are the Route's own.
//
//   route/plain/N     N patterns without wildcards, each as long as the address and equal to it
//                     but for its last characters: the comparison reads every byte
//   route/wildcard/N  N patterns with wildcards whose plain start the address shares but for
//                     one character, as a table of controls (/mix/fader[0-9]...) has them
//   route/steps       one pattern of stars the address runs the whole matcher through, per
//                     step of the matcher (what `check` weighs a graph's worst datagram by)
//   route/hostile     256 routes of 1023-character patterns of stars, the longest a Route
//                     takes, against an address of 127 characters that keeps every star
//                     alive: the worst a message can cost, which `check` warns of
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_count.h"
#include "bench/support/host_setup.h"
#include "channelhost/host_types/route.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace {

// Writes one address and answers 1, as a decoder that read a message does.
class StillDecoder : public Aco_FloatChannel {
public:
    StillDecoder(host::TextChannel& address, std::string text) : address_(address), text_(std::move(text)) {
        ChannelType t;
        std::snprintf(t.typeName, sizeof t.typeName, "StillDecoder");
        t.baseTypeGuid = valueTypeGuid;
        SetChannelInterfaceType(t);
    }
    float GetFloat() noexcept override {
        address_.SetText(text_.c_str());
        return 1.0f;
    }

private:
    host::TextChannel& address_;
    std::string text_;
};

// Counts its runs: a route that took the message would run it.
class Counter : public A3d_Channel {
public:
    void CallChannel() noexcept override { ++runs; }
    int runs = 0;
};

void RunRoute(benchmark::State& state, const std::vector<std::string>& patterns, const std::string& address,
              double stepsPerMessage) {
    host::TextChannel text;
    StillDecoder decoder(text, address);
    Counter taken;
    channelhost::Route route(patterns);
    bool linked = host::LinkChild(route, channelhost::Route::decoderSlot, &decoder) == host::LinkResult::Linked &&
                  host::LinkChild(route, channelhost::Route::addressSlot, &text) == host::LinkResult::Linked;
    for (std::size_t r = 0; r < patterns.size(); ++r)
        linked = linked && host::LinkChild(route, channelhost::Route::ThenSlot(r), &taken) == host::LinkResult::Linked;
    if (!linked) return bench::Fail(state, "the host refused a child");
    if (route.GetFloat() != 1.0f || taken.runs != 0) return bench::Fail(state, "a route took the message");
    Aco_FloatChannel* channel = &route;
    bench::AllocationMeter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(channel->GetFloat());
    allocations.Report(state);
    if (taken.runs != 0) return bench::Fail(state, "a route took the message");
    state.counters["routes"] = static_cast<double>(patterns.size());
    if (stepsPerMessage > 0) state.counters["steps"] = stepsPerMessage;
}

std::string Numbered(const char* format, std::size_t n) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(n));
    return text;
}

void RoutePlain(benchmark::State& state, std::size_t count) {
    std::vector<std::string> patterns;
    for (std::size_t n = 0; n < count; ++n) patterns.push_back(Numbered("/mix/fader%03u", n));
    RunRoute(state, patterns, "/mix/fader999", 0);
}

void RouteWildcard(benchmark::State& state, std::size_t count) {
    std::vector<std::string> patterns;
    for (std::size_t n = 0; n < count; ++n)
        patterns.push_back(Numbered("/mix/fader%03u/[a-z]*", n));
    RunRoute(state, patterns, "/mix/fader999/level", 0);
}

void RouteSteps(benchmark::State& state) {
    // Every star stays live over the whole address, and no 'z' ever comes: the matcher works
    // out every position for every character.
    std::string pattern = "/";
    for (char c = 'a'; c < 'q'; ++c) pattern += std::string("*") + c;
    pattern += "z";
    const std::string address = "/" + std::string(126, 'a');
    const channelhost::AddressPattern parsed(pattern);
    RunRoute(state, {pattern}, address, parsed.WorstSteps(address.size(), 1));
}

void RouteHostile(benchmark::State& state) {
    std::string pattern = "/";
    while (pattern.size() < channelhost::maxAddressPatternLength - 2) pattern += "*a";
    pattern += "*z";
    const std::vector<std::string> patterns(channelhost::Route::maxRoutes, pattern);
    const std::string address = "/" + std::string(126, 'a');
    const channelhost::AddressPattern parsed(pattern);
    RunRoute(state, patterns, address, parsed.WorstSteps(address.size(), 1) * static_cast<double>(patterns.size()));
}

const int registered = [] {
    for (std::size_t n : {1, 2, 4, 8, 16, 32, 64, 128, 256}) {
        benchmark::RegisterBenchmark(("route/plain/" + std::to_string(n)).c_str(), RoutePlain, n);
        benchmark::RegisterBenchmark(("route/wildcard/" + std::to_string(n)).c_str(), RouteWildcard, n);
    }
    benchmark::RegisterBenchmark("route/steps", RouteSteps);
    benchmark::RegisterBenchmark("route/hostile", RouteHostile)->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
