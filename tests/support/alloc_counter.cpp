/*
 * Replaces the global operator new and delete so that the per-thread allocation count grows only
 * while an AllocationCounter is alive on that thread. Each counter stores the count at its
 * construction, and count() returns the growth since then. Nested counters share one count,
 * because activity is tracked as a depth.
 */
#include "support/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
// thread_local, so allocations on other threads never reach this count.
thread_local size_t g_allocations = 0;
// Number of live counters on this thread; allocations are counted only while it is nonzero.
thread_local int g_active = 0;

void* counted_alloc(std::size_t size, std::size_t align) {
  if (g_active) ++g_allocations;
  // Size 0 is raised to 1, so even an empty request gets a real block.
  if (size == 0) size = 1;
  // aligned_alloc needs a size that is a multiple of the alignment: size 10 with align 64 becomes
  // 64. Plain new passes align 0 and goes to malloc.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                               : std::malloc(size);
  // operator new must throw rather than return null.
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

// Replacing the global operators in the test programs; they forward to malloc,
// so the sanitizers' allocators still see every block.
void* operator new(std::size_t size) { return counted_alloc(size, 0); }
void* operator new[](std::size_t size) { return counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
// Every delete form calls free, because every new form got its block from malloc or aligned_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace varnel::test {
AllocationCounter::AllocationCounter() : start_(g_allocations) { ++g_active; }
AllocationCounter::~AllocationCounter() { --g_active; }
size_t AllocationCounter::count() const { return g_allocations - start_; }
}  // namespace varnel::test
