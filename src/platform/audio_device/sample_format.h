#pragma once

namespace varnel::platform::audio_device {

enum class SampleFormat {I8, I16, I32, I64, U8, U16, U32, U64, F32, F64};

}  // namespace varnel::platform::audio_device
