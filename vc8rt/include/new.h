// The allocation functions and their companions as msvcr80.dll and the support library provide
// them. libc++ configured for the Microsoft ABI includes this header from <new> and declares
// none of these itself.
#pragma once
#include <stddef.h>

namespace std {
struct nothrow_t {
    explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;
enum class align_val_t : size_t {};
}  // namespace std

// The handler the run-time calls when an allocation fails, before it throws std::bad_alloc.
typedef void (*new_handler)();
__declspec(dllimport) new_handler set_new_handler(new_handler handler) throw();
namespace std {
using ::new_handler;
using ::set_new_handler;
}  // namespace std

// msvcr80.dll's: the throwing forms and the plain deletes.
__declspec(dllimport) void* operator new(size_t size);
__declspec(dllimport) void* operator new[](size_t size);
__declspec(dllimport) void operator delete(void* memory) noexcept;
__declspec(dllimport) void operator delete[](void* memory) noexcept;

// The support library's: what the VC8 run-time does not have.
void* operator new(size_t size, const std::nothrow_t&) noexcept;
void* operator new[](size_t size, const std::nothrow_t&) noexcept;
void operator delete(void* memory, const std::nothrow_t&) noexcept;
void operator delete[](void* memory, const std::nothrow_t&) noexcept;
void operator delete(void* memory, size_t size) noexcept;
void operator delete[](void* memory, size_t size) noexcept;
void* operator new(size_t size, std::align_val_t alignment);
void* operator new[](size_t size, std::align_val_t alignment);
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept;
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept;
void operator delete(void* memory, std::align_val_t alignment) noexcept;
void operator delete[](void* memory, std::align_val_t alignment) noexcept;
void operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept;
void operator delete[](void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept;
void operator delete(void* memory, size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* memory, size_t size, std::align_val_t alignment) noexcept;

// Placement forms: construction in storage the caller has.
[[nodiscard]] inline void* operator new(size_t, void* where) noexcept { return where; }
[[nodiscard]] inline void* operator new[](size_t, void* where) noexcept { return where; }
inline void operator delete(void*, void*) noexcept {}
inline void operator delete[](void*, void*) noexcept {}
