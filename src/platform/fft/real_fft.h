#pragma once
// Real-input FFTs over FFTW3 in single precision. Plans are made once, with
// FFTW_ESTIMATE (about a millisecond, where measuring would stall every
// restart for hundreds), and reused; transforms are unnormalised.
// FFTW's planner is not thread-safe: plans are made and destroyed under one
// process-wide lock, while executing a plan is safe from any thread.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace varnel::platform::fft {

// Allocates with FFTW's SIMD alignment, so buffers can be handed to a plan
// directly.
template <typename T>
struct FftwAllocator {
  using value_type = T;
  FftwAllocator() = default;
  template <typename U>
  FftwAllocator(const FftwAllocator<U>&) {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t) noexcept;
  template <typename U>
  bool operator==(const FftwAllocator<U>&) const { return true; }
};

template <typename T>
using AlignedVector = std::vector<T, FftwAllocator<T>>;

using Complex = std::complex<float>;

// Forward transform of n real points into n / 2 + 1 complex bins:
// out[k] = sum_n x[n] e^(-2 pi i k n / N).
class RealFft {
 public:
  explicit RealFft(size_t n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  size_t len() const { return n_; }
  // May use `input` as working space. Returns false (and does nothing) when
  // a length does not match the plan.
  bool forward(std::span<float> input, std::span<Complex> output) const;

 private:
  size_t n_;
  void* plan_;
  // Work areas with the plan's alignment for inputs that lack it.
  mutable AlignedVector<float> in_;
  mutable AlignedVector<Complex> out_;
};

// Inverse transform of n / 2 + 1 complex bins into n real points, unscaled
// (a forward then inverse pass multiplies by n). Destroys `input`.
class RealInverseFft {
 public:
  explicit RealInverseFft(size_t n);
  ~RealInverseFft();
  RealInverseFft(const RealInverseFft&) = delete;
  RealInverseFft& operator=(const RealInverseFft&) = delete;

  size_t len() const { return n_; }
  bool inverse(std::span<Complex> input, std::span<float> output) const;

 private:
  size_t n_;
  void* plan_;
  mutable AlignedVector<Complex> in_;
  mutable AlignedVector<float> out_;
};

}  // namespace varnel::platform::fft
