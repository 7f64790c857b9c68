// A counting replacement of the global allocation functions.  The benchmark is single-threaded,
// so a plain counter will do.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

// Every operator new here draws on malloc through one helper that raises this tally, so every
// operator delete can simply call free; callers subtract two readings of the tally.
std::size_t count = 0;

void* counted(std::size_t size) noexcept {
    ++count;
    // malloc(0) may return null, which the throwing forms would report as bad_alloc, so a zero
    // size asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

std::size_t bench::allocations() {
    return count;
}

void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The size goes unused, since free needs only the pointer and ignores null.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
