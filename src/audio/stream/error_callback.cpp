/*
 * Reports audio-device stream errors by logging them as warnings under the stream module's target.
 */
#include "audio/stream/error_callback.h"

#include "platform/log/log.h"

namespace varnel::audio::stream {

void stream_error_callback(const platform::audio_device::StreamError& error) {
  platform::log::target("varnel::audio::stream").warn("An error occurred on stream: {}", error.debug_text());
}

}  // namespace varnel::audio::stream
