#pragma once
// The closed set of sample formats the audio device layer reports for input
// configurations and delivers to a stream's data callback.

#include <cstddef>

namespace varnel::platform::audio_device {

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// Bytes of one sample of the format.
constexpr size_t sample_size(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
    case SampleFormat::U8:
      return 1;
    case SampleFormat::I16:
    case SampleFormat::U16:
      return 2;
    case SampleFormat::I32:
    case SampleFormat::U32:
    case SampleFormat::F32:
      return 4;
    case SampleFormat::I64:
    case SampleFormat::U64:
    case SampleFormat::F64:
      return 8;
  }
  return 0;
}

}  // namespace varnel::platform::audio_device
