/*
 * Defines the FFTW-backed transforms and their aligned allocator. Each constructor plans under one
 * shared mutex against the object's own aligned work buffers. forward and inverse then run that
 * plan on the caller's spans when their alignment matches those buffers. Otherwise they copy the
 * data through the work buffers. Destructors free plans under the same mutex.
 */
#include "platform/fft/real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace varnel::platform::fft {
namespace {

// The function-local static is created on first use, so the lock exists for any plan made during
// static initialisation.
std::mutex& planner_mutex() {
  static std::mutex m;
  return m;
}

// std::complex<float> is laid out as two floats, which is the layout of fftwf_complex.
fftwf_complex* as_fftw(Complex* p) { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

template <typename T>
T* FftwAllocator<T>::allocate(std::size_t n) {
  // A zero-length request still asks for one byte; a null result from fftwf_malloc becomes
  // std::bad_alloc.
  void* p = fftwf_malloc(n > 0 ? n * sizeof(T) : 1);
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

template <typename T>
void FftwAllocator<T>::deallocate(T* p, std::size_t) noexcept {
  fftwf_free(p);
}

// The allocator's members are defined only in this file, so these two explicit instantiations are
// the only element types AlignedVector can use.
template struct FftwAllocator<float>;
template struct FftwAllocator<Complex>;

RealFft::RealFft(size_t n) : n_(n), in_(n), out_(n / 2 + 1) {
  std::lock_guard lock(planner_mutex());
  // The plan is made on in_ and out_, so it carries their alignment, which forward checks against
  // later.
  plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in_.data(), as_fftw(out_.data()), FFTW_ESTIMATE);
  if (!plan_) throw std::bad_alloc();
}

RealFft::~RealFft() {
  std::lock_guard lock(planner_mutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

bool RealFft::forward(std::span<float> input, std::span<Complex> output) const {
  if (input.size() != n_ || output.size() != n_ / 2 + 1) return false;
  auto plan = static_cast<fftwf_plan>(plan_);
  const int align = fftwf_alignment_of(in_.data());
  // The new-array execute needs the planned alignment; a span that starts one float into an
  // aligned buffer fails this check and takes the copy path.
  if (fftwf_alignment_of(input.data()) == align &&
      fftwf_alignment_of(reinterpret_cast<float*>(output.data())) == align) {
    fftwf_execute_dft_r2c(plan, input.data(), as_fftw(output.data()));
  } else {
    std::copy(input.begin(), input.end(), in_.begin());
    fftwf_execute_dft_r2c(plan, in_.data(), as_fftw(out_.data()));
    std::copy(out_.begin(), out_.end(), output.begin());
  }
  return true;
}

RealInverseFft::RealInverseFft(size_t n) : n_(n), in_(n / 2 + 1), out_(n) {
  std::lock_guard lock(planner_mutex());
  plan_ = fftwf_plan_dft_c2r_1d(static_cast<int>(n), as_fftw(in_.data()), out_.data(), FFTW_ESTIMATE);
  if (!plan_) throw std::bad_alloc();
}

RealInverseFft::~RealInverseFft() {
  std::lock_guard lock(planner_mutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

bool RealInverseFft::inverse(std::span<Complex> input, std::span<float> output) const {
  if (input.size() != n_ / 2 + 1 || output.size() != n_) return false;
  auto plan = static_cast<fftwf_plan>(plan_);
  const int align = fftwf_alignment_of(out_.data());
  if (fftwf_alignment_of(reinterpret_cast<float*>(input.data())) == align &&
      fftwf_alignment_of(output.data()) == align) {
    fftwf_execute_dft_c2r(plan, as_fftw(input.data()), output.data());
  } else {
    // The c2r execute overwrites its input, so in this branch it overwrites in_ and leaves the
    // caller's input untouched.
    std::copy(input.begin(), input.end(), in_.begin());
    fftwf_execute_dft_c2r(plan, as_fftw(in_.data()), out_.data());
    std::copy(out_.begin(), out_.end(), output.begin());
  }
  return true;
}

}  // namespace varnel::platform::fft
