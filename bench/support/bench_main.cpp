// The main of every benchmark binary: sink lines are counted and dropped, and the binary exits
// with 1 when a benchmark failed its own checks, so that its smoke run in the test suite fails.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/support/alloc_count.h"
#include "bench/support/host_setup.h"

namespace {

class FailureNotingReporter : public benchmark::ConsoleReporter {
public:
    explicit FailureNotingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    bench::InstallQuietSinks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("allocation_counting", allocation_counter::CountsMalloc() ? "new and malloc" : "new only");
    FailureNotingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                         : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
