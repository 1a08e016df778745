// Counts heap allocations by standing in for the allocator's entry points in the benchmark
// binary. The executable's definitions take precedence over the C library's for every module of
// the process (the host library and the plug-ins included), and forward to glibc's own.
#include "bench/support/alloc_count.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer brings its own malloc family, so the replacements below are left out of such a
// build.
#  define BENCH_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test needs its own nested #if, because a
// preprocessor without that macro could not parse the call in the #elif line.
#    define BENCH_COUNT_ALLOCATIONS 0
#  endif
#endif
#ifndef BENCH_COUNT_ALLOCATIONS
#  define BENCH_COUNT_ALLOCATIONS 1
#endif

namespace {
// Initialised at compile time, so allocations made by static constructors are counted too. Relaxed
// order is enough, since the total is all that matters and no other data is published through it.
std::atomic<std::uint64_t> allocations{0};
}

namespace bench {

std::uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }
bool AllocationsCounted() { return BENCH_COUNT_ALLOCATIONS != 0; }

void AllocationMeter::Report(benchmark::State& state) const {
    // Without the replacements the count stays 0, so the counter is left out rather than shown as
    // a misleading zero.
    if (!AllocationsCounted()) return;
    double made = static_cast<double>(AllocationCount() - start_);
    // kAvgIterations divides by the iteration count: 300 allocations over 100 iterations show as
    // 3.
    state.counters["allocs"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
}

}  // namespace bench

#if BENCH_COUNT_ALLOCATIONS

extern "C" {
// glibc's internal names for its allocator. Forwarding to malloc itself would call the replacement
// below again without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    // Counts one per call, even when the block is resized in place.
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

namespace {
// Goes straight to __libc_malloc, so a new is counted once and not again in malloc. A size of 0
// becomes 1, because operator new must return a non-null pointer on success.
void* CountedNew(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* CountedAlignedNew(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
// Reports failure by returning null, where the plain forms throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return CountedAlignedNew(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return CountedAlignedNew(size, alignment); }
// The new forms above, aligned ones included, take their memory from glibc's heap, so each delete
// can hand it to __libc_free and ignore size and alignment.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }

#endif
