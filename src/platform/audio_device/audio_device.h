#pragma once
// The audio device input layer: the system's default input device, its list
// of devices, their names and input configurations, and input streams that
// call a data callback once per captured block on a thread of their own.
//
// This header is the whole interface; one implementation file per platform
// sits behind it (alsa_device.cpp on Linux). Device ids are small numbers
// that the layer hands out and keeps the meaning of for the whole run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_device/sample_format.h"
#include "platform/audio_device/sample_type.h"
#include "platform/error/error.h"

namespace varnel::platform::audio_device {

// The layer's error texts, returned unchanged to the caller.
namespace text {
inline constexpr const char* device_not_available =
    "The requested device is no longer available. For example, it has been unplugged.";
inline constexpr const char* invalid_argument_configs =
    "Invalid argument passed to the backend. For example, this happens when trying to read capture "
    "capabilities when the device does not support it.";
inline constexpr const char* stream_type_not_supported =
    "The requested stream type is not supported by the device.";
inline constexpr const char* stream_config_not_supported =
    "The requested stream configuration is not supported by the device.";
inline constexpr const char* invalid_argument_build =
    "The requested device does not support this capability (invalid argument)";
inline constexpr const char* stream_id_overflow = "Adding a new stream ID would cause an overflow";
inline constexpr const char* stream_device_not_available =
    "the device associated with the stream is no longer available";
inline constexpr const char* no_default_device = "No default input device";
}  // namespace text

// "A backend-specific error has occurred: {description}".
Error backend_specific_error(std::string_view description);

// The handle of a device: the layer's id and whether it stands for the
// system's default device (a default stream is not watched for removal).
struct Device {
  uint32_t id = 0;
  bool is_default = false;
  bool operator==(const Device&) const = default;
};

struct BufferSizeRange {
  uint32_t min = 0;
  uint32_t max = 0;
  bool operator==(const BufferSizeRange&) const = default;
};

struct SupportedInputConfig {
  uint16_t channels = 0;
  uint32_t min_rate = 0;
  uint32_t max_rate = 0;
  std::optional<BufferSizeRange> buffer_size;  // none: the device reports no range
  SampleFormat format = SampleFormat::F32;
  bool operator==(const SupportedInputConfig&) const = default;
};

struct DefaultInputConfig {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::optional<BufferSizeRange> buffer_size;
  SampleFormat format = SampleFormat::F32;
  bool operator==(const DefaultInputConfig&) const = default;
};

struct StreamConfig {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::optional<uint32_t> buffer_size;  // frames per block; none: the device's default
  bool operator==(const StreamConfig&) const = default;
};

// What the error callback receives.
class StreamError {
 public:
  enum class Kind { DeviceNotAvailable, BackendSpecific };
  static StreamError device_not_available() { return StreamError(Kind::DeviceNotAvailable, {}); }
  static StreamError backend_specific(std::string description) {
    return StreamError(Kind::BackendSpecific, std::move(description));
  }

  Kind kind() const { return kind_; }
  const std::string& description() const { return description_; }

  // "DeviceNotAvailable", or
  // "BackendSpecific { err: BackendSpecificError { description: \"...\" } }".
  std::string debug_text() const;
  bool operator==(const StreamError&) const = default;

 private:
  StreamError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}
  Kind kind_;
  std::string description_;
};

// The text as a double-quoted literal with backslash escapes.
std::string debug_quoted(std::string_view text);

struct InputCallbackInfo {
  std::chrono::nanoseconds callback{0};  // monotonic clock when the callback was called
  std::chrono::nanoseconds capture{0};   // estimated monotonic time of the block's first frame
};

// One captured block: interleaved samples of `format`.
struct RawInputBlock {
  SampleFormat format;
  const void* data;
  size_t samples;
};

using RawDataCallback = std::function<void(const RawInputBlock&, const InputCallbackInfo&)>;
using ErrorCallback = std::function<void(const StreamError&)>;

// A built input stream. It starts paused; play() starts the capture. Dropping
// it stops the capture thread and frees everything.
//
// Every wait on the capture thread is bounded (a second; a few for play()):
// a thread that does not answer in time (caught in the sound libraries) is
// left behind with a warning under `varnel::audio`. It keeps its device and
// buffers, ends on its own if it ever comes back, and the stream's calls then
// fail at once; see capture_threads_out() for the end of the program.
//
// The callbacks are cut off exactly: once the destructor has returned (or a
// play() or pause() that left the thread behind), no callback is running
// and none will begin, and both have been dropped on the releasing thread.
// This holds whatever the thread is caught in, because the cut-off waits for
// nothing but a callback call in progress, and for that one to its end,
// however long it takes. So a callback
//  - owns what it touches (by value or shared ownership, no references to
//    the caller's locals): it runs on another thread while the stream lives;
//  - returns promptly and never waits for the stream's owner, or the
//    release waits for it in turn.
class InputStream {
 public:
  struct Backend {
    virtual ~Backend() = default;
    virtual Result<void> play() = 0;
    virtual Result<void> pause() = 0;
  };

  explicit InputStream(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
  InputStream(InputStream&&) noexcept = default;
  InputStream& operator=(InputStream&&) noexcept = default;
  ~InputStream() = default;

  // Errors: "the device associated with the stream is no longer available"
  // (also when the capture thread did not answer in time), or a
  // backend-specific error.
  Result<void> play() { return backend_->play(); }
  Result<void> pause() { return backend_->pause(); }

 private:
  std::unique_ptr<Backend> backend_;
};

// The system's default input device (is_default set), or an error when the
// system names none.
Result<Device> default_input_device();

// Every device that may capture, in the system's order (is_default clear).
Result<std::vector<Device>> devices();

Result<std::string> device_name(const Device& device);

// One entry per sample format and channel count the device accepts (channel
// counts capped at 64). A device that is busy is not waited for: it fails.
Result<std::vector<SupportedInputConfig>> supported_input_configs(const Device& device);

Result<DefaultInputConfig> default_input_config(const Device& device);

// While one lives, a device's input configurations are read from it once and
// every later question about them (the supported and the default ones) is
// answered from that reading, failures included. For questions that belong
// together, as the input list and the first start after it: each reading
// opens the device, which costs time and may wake a sound server. Scopes nest;
// the readings are forgotten when the outermost one ends. Made and ended on
// the main thread; readings may be taken on another while one lives.
class ProbeScope {
 public:
  ProbeScope();
  ~ProbeScope();
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;
};

// The capture threads left behind that have not ended yet. One may still
// call into the sound libraries and write to the log, so while any is out a
// program does not run its static destructors under it: it ends without
// them (std::quick_exit) instead of returning from main.
size_t capture_threads_out();

// Turns of the capture threads' loops, since the start, that read nothing
// and took no command: a wake-up that found nothing, an error, a wait before
// another try. Each is followed by a wait (a quarter of a period, or 10 ms
// and more before another try), except the error that begins an outage,
// which is recovered from at once. So a device or server that keeps failing
// costs few of them a second; for tests and benchmarks.
uint64_t capture_empty_turns();

// Builds a stream that delivers blocks of `format`. The data callback runs on
// the stream's own thread, one block per period; the error callback runs
// under the layer's own mutex, so never twice at once. An overrun, a suspend
// or a sound server's end is said once through the error callback and
// recovered from; while the recovery fails (a server that is gone), it is
// tried again after waits that grow to a second, without a word. A capture
// that ends on an error (a poll failure) says so once.
Result<InputStream> build_input_stream_raw(const Device& device, const StreamConfig& config,
                                           SampleFormat format, RawDataCallback data_callback,
                                           ErrorCallback error_callback);

// The typed form: the callback receives std::span<const T>; a block of any
// other format never reaches it.
template <typename T, typename F>
Result<InputStream> build_input_stream(const Device& device, const StreamConfig& config,
                                       F data_callback, ErrorCallback error_callback) {
  constexpr SampleFormat format = sample_format_of<T>;
  RawDataCallback raw = [cb = std::move(data_callback)](const RawInputBlock& block,
                                                        const InputCallbackInfo& info) mutable {
    if (block.format != format) return;
    cb(std::span<const T>(static_cast<const T*>(block.data), block.samples), info);
  };
  return build_input_stream_raw(device, config, format, std::move(raw), std::move(error_callback));
}

}  // namespace varnel::platform::audio_device
