#pragma once
// Counts heap allocations made by the calling thread while a scope is active,
// to prove that a real-time path allocates nothing.

#include <cstddef>

namespace varnel::test {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations by this thread since construction.
  size_t count() const;

 private:
  size_t start_;
};

}  // namespace varnel::test
