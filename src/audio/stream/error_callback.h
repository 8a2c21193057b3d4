#pragma once

#include "platform/audio_device/audio_device.h"

namespace varnel::audio::stream {

// Logs "An error occurred on stream: {:?}" at warn level with the error's
// debug text; the stream is left as it is. It owns nothing and touches only
// the logger, which the program keeps while a capture thread is out.
void stream_error_callback(const platform::audio_device::StreamError& error);

}  // namespace varnel::audio::stream
