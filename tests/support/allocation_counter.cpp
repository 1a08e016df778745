/*
 * Counts heap allocations by replacing the allocation functions themselves and having each call
 * Note before it asks for memory. Start and Stop open and close the count through one atomic flag
 * and one atomic counter, which all threads share. The build picks one of two sets of
 * replacements: the C++ operators under the address sanitizer, the malloc family otherwise.
 * Releases are not counted, so the result is a number of requests, not of live blocks.
 */
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a predefined macro, while Clang answers through __has_feature,
// hence the two routes to one name.
#define TOOLKIT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOOLKIT_UNDER_ASAN 1
#endif
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};

// Runs inside malloc itself, so it must not allocate: that would call it again without end. The
// atomics need only constant initialization, so allocations made before main may already come
// through here.
inline void Note() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace allocation_counter {
void Start() {
    // Zeroed before the flag goes up, so that no allocation counted after the flag is set gets
    // wiped. A second Start discards the count so far.
    allocations.store(0);
    counting.store(true);
}
std::int64_t Stop() {
    counting.store(false);
    return allocations.load();
}
#if defined(TOOLKIT_UNDER_ASAN)
bool CountsMalloc() { return false; }
#else
bool CountsMalloc() { return true; }
#endif
}  // namespace allocation_counter

#if defined(TOOLKIT_UNDER_ASAN)

// The sanitizer keeps malloc: count at operator new, which then takes its memory from malloc.
namespace {
void* Allocate(std::size_t size) {
    Note();
    // malloc(0) may return null, which would be taken for exhaustion here; asking for one byte
    // avoids that.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Note();
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<std::size_t>(alignment), size ? size : 1) != 0) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Note();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Note();
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// Every form of new above takes its block from malloc or posix_memalign, and free accepts both, so
// size and alignment can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#else

// Every allocation of the process goes through malloc and its companions, operator new
// included: count there, and take the memory from the C library's own allocator.
extern "C" {
// The C library's inner entry points: calling malloc from the replacement below would only
// re-enter it.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) noexcept {
    Note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    // One call counts once, whether the block grows, shrinks or moves.
    Note();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    Note();
    // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16 and is
    // refused. Zero already fails the size test. Errors are returned, and `out` stays untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void* valloc(std::size_t size) noexcept {
    Note();
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) noexcept {
    Note();
    return __libc_pvalloc(size);
}
void free(void* p) noexcept { __libc_free(p); }
}

#endif
