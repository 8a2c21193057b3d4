/*
 * Maps each C++ sample type to its SampleFormat at compile time and gives each format a short text
 * name. A stream built for type T asks sample_format_of<T> for the format it expects. The variable
 * template and the name switch are both constexpr, so they can be used in constant expressions.
 * all_sample_formats lets callers walk every enumerator without repeating the list.
 */
#pragma once
// The C++ sample type of each sample format and its size, so that a stream
// built for type T only ever hands out blocks of T.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/audio_device/sample_format.h"

namespace varnel::platform::audio_device {

// Declared but never defined: sample_format_of with any type other than the ten below fails to
// compile rather than falling back to a default.
template <typename T>
struct SampleFormatOf;
// Each enumerator is paired with the fixed-width type of the same signedness and width, and F32
// and F64 with float and double; sample_format_of<int16_t> is I16, whose sample_size is 2.
template <> struct SampleFormatOf<int8_t> { static constexpr SampleFormat value = SampleFormat::I8; };
template <> struct SampleFormatOf<int16_t> { static constexpr SampleFormat value = SampleFormat::I16; };
template <> struct SampleFormatOf<int32_t> { static constexpr SampleFormat value = SampleFormat::I32; };
template <> struct SampleFormatOf<int64_t> { static constexpr SampleFormat value = SampleFormat::I64; };
template <> struct SampleFormatOf<uint8_t> { static constexpr SampleFormat value = SampleFormat::U8; };
template <> struct SampleFormatOf<uint16_t> { static constexpr SampleFormat value = SampleFormat::U16; };
template <> struct SampleFormatOf<uint32_t> { static constexpr SampleFormat value = SampleFormat::U32; };
template <> struct SampleFormatOf<uint64_t> { static constexpr SampleFormat value = SampleFormat::U64; };
template <> struct SampleFormatOf<float> { static constexpr SampleFormat value = SampleFormat::F32; };
template <> struct SampleFormatOf<double> { static constexpr SampleFormat value = SampleFormat::F64; };

template <typename T>
inline constexpr SampleFormat sample_format_of = SampleFormatOf<T>::value;

// Each name is spelled exactly like its enumerator.
constexpr std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8: return "I8";
    case SampleFormat::I16: return "I16";
    case SampleFormat::I32: return "I32";
    case SampleFormat::I64: return "I64";
    case SampleFormat::U8: return "U8";
    case SampleFormat::U16: return "U16";
    case SampleFormat::U32: return "U32";
    case SampleFormat::U64: return "U64";
    case SampleFormat::F32: return "F32";
    case SampleFormat::F64: return "F64";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

// Every format, in the enum's order.
inline constexpr SampleFormat all_sample_formats[] = {
    SampleFormat::I8,  SampleFormat::I16, SampleFormat::I32, SampleFormat::I64, SampleFormat::U8,
    SampleFormat::U16, SampleFormat::U32, SampleFormat::U64, SampleFormat::F32, SampleFormat::F64};

}  // namespace varnel::platform::audio_device
