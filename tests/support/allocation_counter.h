#pragma once
#include <cstdint>

// Counts every heap allocation made by this process while a count is open. The test binary that
// links allocation_counter.cpp replaces the global operator new and delete (all forms); built
// without the address sanitizer it also interposes malloc and its companions, so that C-level
// allocations are counted too. The address sanitizer owns malloc itself, so a sanitized build
// counts C++ allocations only.
namespace allocation_counter {

// Starts counting from zero.
void Start();
// Stops counting and returns how many allocations were made since Start.
std::int64_t Stop();
// True when malloc, calloc, realloc and the aligned forms are counted as well as operator new.
bool CountsMalloc();

}  // namespace allocation_counter
