/*
 * Explicit instantiations of downmix for each of the ten sample formats the Sample concept admits.
 * They match the extern template declarations in the header, so other files link to these copies
 * instead of compiling their own.
 */
#include "audio/downmix/downmix.h"

namespace varnel::audio::downmix {

template void downmix<int8_t>(std::span<const int8_t>, std::span<float>, size_t, uint64_t);
template void downmix<int16_t>(std::span<const int16_t>, std::span<float>, size_t, uint64_t);
template void downmix<int32_t>(std::span<const int32_t>, std::span<float>, size_t, uint64_t);
template void downmix<int64_t>(std::span<const int64_t>, std::span<float>, size_t, uint64_t);
template void downmix<uint8_t>(std::span<const uint8_t>, std::span<float>, size_t, uint64_t);
template void downmix<uint16_t>(std::span<const uint16_t>, std::span<float>, size_t, uint64_t);
template void downmix<uint32_t>(std::span<const uint32_t>, std::span<float>, size_t, uint64_t);
template void downmix<uint64_t>(std::span<const uint64_t>, std::span<float>, size_t, uint64_t);
template void downmix<float>(std::span<const float>, std::span<float>, size_t, uint64_t);
template void downmix<double>(std::span<const double>, std::span<float>, size_t, uint64_t);

}  // namespace varnel::audio::downmix
