// The audio device layer on ALSA's libasound.
//
// Index:
//   1. device registry (ids <-> PCM names) and hints
//   2. probing: supported and default input configurations
//   3. the capture stream and its thread
//
// Every device is a PCM name that offers capture. Probing opens it
// non-blocking, so a busy device fails at once instead of being waited for.
// What libasound and the plugins under it would print goes into our log.

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/audio_device/alsa_names.h"
#include "platform/audio_device/audio_device.h"
#include "platform/audio_device/library_messages.h"
#include "platform/log/log.h"

namespace varnel::platform::audio_device {

namespace {

// ---------------------------------------------------------------------------
// 1. Device registry and hints

struct RegisteredDevice {
  std::string pcm;
  std::string description;  // the hint's DESC, empty when there was none
};

struct Registry {
  std::mutex mutex;
  std::vector<RegisteredDevice> devices;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::optional<uint32_t> register_device(const std::string& pcm, const std::string& description) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (size_t i = 0; i < r.devices.size(); ++i) {
    if (r.devices[i].pcm == pcm) {
      if (!description.empty()) r.devices[i].description = description;
      return static_cast<uint32_t>(i);
    }
  }
  if (r.devices.size() >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  r.devices.push_back({pcm, description});
  return static_cast<uint32_t>(r.devices.size() - 1);
}

std::optional<RegisteredDevice> lookup(uint32_t id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (id >= r.devices.size()) return std::nullopt;
  return r.devices[id];
}

struct Hint {
  std::string name;
  std::string description;
  std::string ioid;  // empty: both directions
};

std::string take_hint(void* hint, const char* id) {
  char* value = snd_device_name_get_hint(hint, id);
  if (!value) return {};
  std::string s(value);
  free(value);
  return s;
}

Result<std::vector<Hint>> pcm_hints() {
  void** hints = nullptr;
  const int err = snd_device_name_hint(-1, "pcm", &hints);
  if (err < 0) return backend_specific_error(snd_strerror(err));
  std::vector<Hint> out;
  for (void** h = hints; *h != nullptr; ++h) {
    out.push_back({take_hint(*h, "NAME"), take_hint(*h, "DESC"), take_hint(*h, "IOID")});
  }
  snd_device_name_free_hint(hints);
  return out;
}

// ---------------------------------------------------------------------------
// 2. Probing

std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8: return SND_PCM_FORMAT_S8;
    case SampleFormat::I16: return SND_PCM_FORMAT_S16;
    case SampleFormat::I32: return SND_PCM_FORMAT_S32;
    case SampleFormat::U8: return SND_PCM_FORMAT_U8;
    case SampleFormat::U16: return SND_PCM_FORMAT_U16;
    case SampleFormat::U32: return SND_PCM_FORMAT_U32;
    case SampleFormat::F32: return SND_PCM_FORMAT_FLOAT;
    case SampleFormat::F64: return SND_PCM_FORMAT_FLOAT64;
    case SampleFormat::I64:  // ALSA has no 64-bit integer samples
    case SampleFormat::U64: return std::nullopt;
  }
  return std::nullopt;
}

// Owns an open PCM and a hardware-parameter space.
struct Pcm {
  snd_pcm_t* handle = nullptr;
  ~Pcm() {
    if (handle) snd_pcm_close(handle);
  }
};

struct HwParams {
  snd_pcm_hw_params_t* p = nullptr;
  int err = 0;  // the allocation's result: below 0, there is no space
  HwParams() {
    err = snd_pcm_hw_params_malloc(&p);
    if (err < 0) p = nullptr;
  }
  ~HwParams() {
    if (p) snd_pcm_hw_params_free(p);
  }
  HwParams(const HwParams&) = delete;
  HwParams& operator=(const HwParams&) = delete;
};

uint32_t clamp_u32(unsigned long v) {
  return static_cast<uint32_t>(std::min<unsigned long>(v, std::numeric_limits<uint32_t>::max()));
}

// Errors of opening a device and reading its capabilities; an invalid
// argument means another thing to a probe than to a stream's build.
Error open_error(int err, const char* invalid_argument) {
  switch (err) {
    case -EBUSY:
    case -ENODEV:
    case -ENOENT:
    case -ENXIO: return Error(text::device_not_available);
    case -EINVAL: return Error(invalid_argument);
    default: return backend_specific_error(snd_strerror(err));
  }
}

Error probe_error(int err) { return open_error(err, text::invalid_argument_configs); }

// What a PCM name opens, read from the configuration without opening it.
struct PcmDefinition {
  std::string type;  // the plugin ("hw", "pulse", "jack"); empty when not found
  std::string text;  // the whole expanded definition; equal texts open the same device
};

PcmDefinition pcm_definition(const std::string& pcm_name) {
  PcmDefinition out;
  // A counted reference to the global configuration, as snd_pcm_open takes
  // one: safe against an update by another thread.
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0) return out;
  snd_config_t* definition = nullptr;
  if (snd_config_search_definition(top, "pcm", pcm_name.c_str(), &definition) < 0) {
    snd_config_unref(top);
    return out;
  }
  snd_config_t* type = nullptr;
  const char* value = nullptr;
  if (snd_config_search(definition, "type", &type) >= 0 && snd_config_get_string(type, &value) >= 0) {
    out.type = value;
  }
  snd_output_t* text = nullptr;
  if (snd_output_buffer_open(&text) >= 0) {
    if (snd_config_save(definition, text) >= 0) {
      char* bytes = nullptr;
      const size_t n = snd_output_buffer_string(text, &bytes);
      out.text.assign(bytes, n);
    }
    snd_output_close(text);
  }
  snd_config_delete(definition);
  snd_config_unref(top);
  return out;
}

Result<std::vector<SupportedInputConfig>> probe_configs(const std::string& pcm_name, const PcmDefinition& def) {
  if (def.type == "jack") route_jack_messages();
  Pcm pcm;
  int err = snd_pcm_open(&pcm.handle, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0) {
    pcm.handle = nullptr;
    return probe_error(err);
  }
  HwParams all, with_format, with_channels;
  for (const HwParams* space : {&all, &with_format, &with_channels}) {
    if (space->err < 0) return probe_error(space->err);
  }
  if ((err = snd_pcm_hw_params_any(pcm.handle, all.p)) < 0) return probe_error(err);

  std::vector<SupportedInputConfig> out;
  for (SampleFormat format : all_sample_formats) {
    const auto alsa = alsa_format(format);
    if (!alsa) continue;
    snd_pcm_hw_params_copy(with_format.p, all.p);
    if (snd_pcm_hw_params_set_format(pcm.handle, with_format.p, *alsa) < 0) continue;
    unsigned min_channels = 0, max_channels = 0;
    if (snd_pcm_hw_params_get_channels_min(with_format.p, &min_channels) < 0) continue;
    if (snd_pcm_hw_params_get_channels_max(with_format.p, &max_channels) < 0) continue;
    min_channels = std::max(min_channels, 1u);
    max_channels = std::min(max_channels, kMaxChannels);
    for (unsigned ch = min_channels; ch <= max_channels; ++ch) {
      snd_pcm_hw_params_copy(with_channels.p, with_format.p);
      if (snd_pcm_hw_params_set_channels(pcm.handle, with_channels.p, ch) < 0) continue;
      unsigned min_rate = 0, max_rate = 0;
      int dir = 0;
      if (snd_pcm_hw_params_get_rate_min(with_channels.p, &min_rate, &dir) < 0) continue;
      dir = 0;
      if (snd_pcm_hw_params_get_rate_max(with_channels.p, &max_rate, &dir) < 0) continue;
      SupportedInputConfig config;
      config.channels = static_cast<uint16_t>(ch);
      config.min_rate = min_rate;
      config.max_rate = max_rate;
      config.format = format;
      snd_pcm_uframes_t min_period = 0, max_period = 0;
      dir = 0;
      const int e1 = snd_pcm_hw_params_get_period_size_min(with_channels.p, &min_period, &dir);
      dir = 0;
      const int e2 = snd_pcm_hw_params_get_period_size_max(with_channels.p, &max_period, &dir);
      if (e1 >= 0 && e2 >= 0 && min_period <= max_period) {
        config.buffer_size = BufferSizeRange{clamp_u32(min_period), clamp_u32(max_period)};
      }
      out.push_back(config);
    }
  }
  return out;
}

// The readings kept while a ProbeScope lives, by what the PCM opens: two
// names of one definition ("default" naming a listed device) share one.
struct ProbeMemo {
  std::mutex mutex;
  int scopes = 0;
  std::map<std::string, Result<std::vector<SupportedInputConfig>>, std::less<>> readings;
  // Looking a definition up evaluates it: about 3 ms for a default device
  // whose card is missing, so each name is looked up once too.
  std::map<std::string, PcmDefinition, std::less<>> definitions;
};

ProbeMemo& probe_memo() {
  static ProbeMemo m;
  return m;
}

Result<std::string> pcm_of(const Device& device) {
  route_alsa_messages();
  auto entry = lookup(device.id);
  if (!entry) return Error(text::device_not_available);
  return entry->pcm;
}

// ---------------------------------------------------------------------------
// 3. The capture stream

// How long the owner waits for the capture thread to answer a command. A
// thread stuck inside the sound libraries (the client library of a server
// that died can deadlock on its own lock) is left behind after that, so that
// closing the window and switching inputs always go on.
constexpr std::chrono::milliseconds kAnswerTimeout{1000};
// A start may ask a sound server for a new stream, which on a crowded machine
// takes longer; it still has its bound.
constexpr std::chrono::milliseconds kStartTimeout{5000};

// The error callback of every stream runs under this one lock.
std::mutex& error_callback_mutex() {
  static std::mutex m;
  return m;
}

std::chrono::nanoseconds monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

enum class Command { None, Play, Pause, Quit };

// Capture threads left behind and not yet ended. Constant-initialised and
// trivially destroyed, so a thread may still count itself off during exit.
std::atomic<size_t> g_threads_out{0};

std::atomic<uint64_t> g_empty_turns{0};

// The waits before the tries after a failed recovery: doubling from the
// first to the last.
constexpr std::chrono::milliseconds kFirstRetryDelay{10};
constexpr std::chrono::milliseconds kLastRetryDelay{1000};

// Cuts the callbacks off a thread that is left behind. The capture thread
// passes the gate around every callback call: two atomic operations, and no
// lock in the steady state, so the audio path never waits for the owner. The
// owner closes it once, as it leaves the thread behind, and then waits for a
// call in progress only. Which of the two came first is settled by the order
// of the operations on `state_`, not by timing: a call either began before
// the close, and is waited for, or finds the gate closed and does not begin.
// The thread's end and the close are settled the same way, so that exactly
// one side counts a left-behind thread off `g_threads_out`.
class CallbackGate {
 public:
  // On the capture thread: calls `f` unless the gate is closed.
  template <typename F>
  void pass(F&& f) {
    if (!(state_.fetch_add(kCall) & kClosed)) f();
    const uint32_t before = state_.fetch_sub(kCall);
    if ((before & kClosed) && (before & kCalls) == kCall) {
      // Only once left behind: the owner may be waiting for this call.
      std::lock_guard lock(mutex_);
      cv_.notify_all();
    }
  }

  bool closed() const { return state_.load() & kClosed; }

  // On the owner, once: closes the gate and returns when no call is in
  // progress. A call is the program's own code, which returns promptly, so
  // it is waited for to its end; one that runs past `warn_after` is said.
  // Whether the thread had ended by then.
  bool close(std::chrono::milliseconds warn_after) {
    const uint32_t before = state_.fetch_or(kClosed);
    if (before & kCalls) {
      const auto idle = [&] { return (state_.load() & kCalls) == 0; };
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, warn_after, idle)) {
        lock.unlock();
        platform::log::target("varnel::audio")
            .warn("A callback of the capture thread has run for over {} ms; waiting for it", warn_after.count());
        lock.lock();
        cv_.wait(lock, idle);
      }
    }
    return before & kEnded;
  }

  // On the capture thread, once, as it ends: whether it was left behind.
  bool end() { return state_.fetch_or(kEnded) & kClosed; }

 private:
  static constexpr uint32_t kClosed = 1u << 31;
  static constexpr uint32_t kEnded = 1u << 30;
  static constexpr uint32_t kCall = 1;  // the low bits count calls in progress
  static constexpr uint32_t kCalls = kEnded - 1;

  std::atomic<uint32_t> state_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
};

// Everything the capture thread uses. The thread holds a share of it, so a
// thread that was left behind still finds its PCM and buffers when it comes
// back; it then closes the PCM and ends on its own. The callbacks are the
// owner's to drop once the gate is closed.
struct Capture {
  Capture(snd_pcm_t* pcm_in, const Device& device_in, SampleFormat format_in, uint16_t channels_in,
          uint32_t rate_in, snd_pcm_uframes_t period_in, RawDataCallback data_in, ErrorCallback error_in)
      : pcm(pcm_in), device(device_in), format(format_in), channels(channels_in), rate(rate_in),
        period(period_in), data(std::move(data_in)), error(std::move(error_in)) {
    frame_bytes = channels * sample_size(format);
    buffer.resize(period * frame_bytes);
    idle_pause_ms = std::max(1, static_cast<int>(period * 250 / std::max(rate, 1u)));
  }
  ~Capture() {
    if (pcm) snd_pcm_close(pcm);
    if (wake_fd >= 0) close(wake_fd);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The wake-up descriptor and the poll set; errno tells why when it fails.
  bool prepare_poll() {
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd < 0) return false;
    const int n = snd_pcm_poll_descriptors_count(pcm);
    fds.resize(static_cast<size_t>(std::max(n, 0)) + 1);
    pcm_fd_count = snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(std::max(n, 0)));
    if (pcm_fd_count < 0) pcm_fd_count = 0;
    fds[static_cast<size_t>(pcm_fd_count)] = pollfd{wake_fd, POLLIN, 0};
    return true;
  }

  void wake() {
    const uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
  }

  static Error play_error(int err) {
    if (err == -ENODEV) return Error(text::stream_device_not_available);
    return backend_specific_error(snd_strerror(err));
  }

  // Stops the device and closes it here, on the capture thread, so that the
  // owner never calls into the sound libraries for this stream.
  void finish() {
    if (running) (void)snd_pcm_drop(pcm);
    running = false;
    quit = true;
    snd_pcm_close(pcm);
    pcm = nullptr;
  }

  Result<void> execute(Command c) {
    switch (c) {
      case Command::None: return {};
      case Command::Play: {
        if (lost) return Error(text::stream_device_not_available);
        if (running) return {};
        const snd_pcm_state_t state = snd_pcm_state(pcm);
        int err = 0;
        if (state == SND_PCM_STATE_DISCONNECTED) return Error(text::stream_device_not_available);
        if (state != SND_PCM_STATE_PREPARED && (err = snd_pcm_prepare(pcm)) < 0) return play_error(err);
        if ((err = snd_pcm_start(pcm)) < 0) return play_error(err);
        running = true;
        filled = 0;
        retry_error = 0;
        recovered();
        return {};
      }
      case Command::Pause:
        if (running) {
          (void)snd_pcm_drop(pcm);
          running = false;
        }
        return {};
      case Command::Quit: finish(); return {};
    }
    return {};
  }

  void report(const StreamError& e) {
    gate.pass([&] {
      std::lock_guard lock(error_callback_mutex());
      if (error) error(e);
    });
  }

  // The device went away: stop reading. Only a stream of a named device is
  // watched; the default device's stream goes quiet without a report.
  void lose_device() {
    (void)snd_pcm_drop(pcm);
    running = false;
    lost = true;
    if (!device.is_default) report(StreamError::device_not_available());
  }

  // Nothing more can be read: stop and say so, instead of spinning on the
  // error or going quiet while the owner believes the capture runs. Only a
  // play starts the capture again, so this is said once.
  void fail(const char* why) {
    (void)snd_pcm_drop(pcm);
    running = false;
    report(StreamError::backend_specific(why));
  }

  // An overrun, a suspend or a sound server gone: prepare, start again and
  // say so once. When the stream fails again before a frame came back (a
  // server that died), each further try waits longer first, so that a dead
  // server costs next to nothing and the log says it once. A stream that
  // ALSA's recovery brings back goes on.
  void handle_error(int err) {
    if (err == -ENODEV || snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED) {
      lose_device();
      return;
    }
    if (err == -EAGAIN) {
      wait_for_command(idle_pause_ms);
      return;
    }
    filled = 0;
    if (outage) {
      schedule_retry(err);
      return;
    }
    outage = true;
    recover(err);
  }

  void recover(int err) {
    retry_error = 0;
    int r = snd_pcm_recover(pcm, err, 1);
    if (r >= 0) r = snd_pcm_start(pcm);
    if (r == -ENODEV) {
      lose_device();
      return;
    }
    if (!outage_reported) report(StreamError::backend_specific(snd_strerror(r < 0 ? r : err)));
    outage_reported = true;
    if (r < 0) schedule_retry(err);
  }

  void schedule_retry(int err) {
    retry_delay = std::clamp(retry_delay * 2, kFirstRetryDelay, kLastRetryDelay);
    retry_error = err;
    retry_at = monotonic_now() + retry_delay;
  }

  // A frame came: the outage, if there was one, is over.
  void recovered() {
    outage = outage_reported = false;
    retry_delay = std::chrono::milliseconds(0);
  }

  void drain_wake_fd() {
    uint64_t v = 0;
    (void)!read(wake_fd, &v, sizeof v);
  }

  // The command runs without the lock, so that an owner whose wait ran out
  // is never held up by a command caught in the device.
  void take_command() {
    Command c = Command::None;
    {
      std::lock_guard lock(mutex);
      if (gate.closed()) return;
      c = pending;
    }
    if (c == Command::None) return;
    Result<void> r = execute(c);
    std::lock_guard lock(mutex);
    result = std::move(r);
    pending = Command::None;
    done = true;
    cv.notify_all();
  }

  // One whole period into the data callback.
  void deliver() {
    const auto now = monotonic_now();
    const auto after = snd_pcm_avail_update(pcm);
    const int64_t behind = period + (after > 0 ? after : 0);
    InputCallbackInfo info;
    info.callback = now;
    info.capture =
        now - std::chrono::nanoseconds(behind * 1'000'000'000 / static_cast<int64_t>(std::max(rate, 1u)));
    const RawInputBlock block{format, buffer.data(), period * channels};
    gate.pass([&] { data(block, info); });
  }

  // Waits for a command, for `timeout_ms` at most (-1: without a bound).
  void wait_for_command(int timeout_ms) {
    pollfd wake_poll{wake_fd, POLLIN, 0};
    if (poll(&wake_poll, 1, timeout_ms) < 0 && errno != EINTR) {
      // Only a command can end this wait; look for one now and then.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    drain_wake_fd();
  }

  // A turn that read nothing and had no command to take. Each is followed by
  // a wait of its own, so that a device that keeps saying it is ready while
  // it has nothing to give cannot make this thread spin.
  void empty_turn() { g_empty_turns.fetch_add(1, std::memory_order_relaxed); }

  void run() {
    bool more = false;  // the last read left frames in the device
    while (true) {
      take_command();
      if (quit) return;
      if (gate.closed()) {
        finish();
        return;
      }
      if (!running) {
        wait_for_command(-1);
        continue;
      }
      if (retry_error != 0) {
        const auto left = retry_at - monotonic_now();
        if (left > std::chrono::nanoseconds(0)) {
          empty_turn();
          wait_for_command(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
          continue;
        }
        recover(retry_error);
        continue;
      }
      // The descriptors are asked for before every wait, as snd_pcm_wait
      // does: a plugin may set its descriptor's readiness there. PipeWire's
      // plugin clears its event there once nothing is left to read; asked
      // once, it stays readable for ever.
      if (pcm_fd_count > 0) (void)snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(pcm_fd_count));
      const int ready = poll(fds.data(), static_cast<nfds_t>(pcm_fd_count + 1), more ? 0 : 1000);
      more = false;
      if (ready < 0) {
        if (errno != EINTR) fail(std::strerror(errno));
        continue;
      }
      if (fds[static_cast<size_t>(pcm_fd_count)].revents & POLLIN) {
        drain_wake_fd();
        continue;
      }
      unsigned short revents = 0;
      if (pcm_fd_count > 0) {
        (void)snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(pcm_fd_count), &revents);
      }
      const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
      if (avail < 0) {
        empty_turn();
        handle_error(static_cast<int>(avail));
        continue;
      }
      if (avail == 0 && !(revents & POLLERR)) {
        if (snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED) {
          lose_device();
        } else if (ready > 0) {
          empty_turn();
          wait_for_command(idle_pause_ms);
        }
        continue;
      }
      // Reads go up to a period's end, and on without waiting while frames
      // are left: they end where the device's frames end. A server's block
      // that was read only in part stays held in the pulse plugin's client
      // library, and if the server dies then, that library waits for the
      // block under the lock that the next call here needs, for ever.
      const snd_pcm_uframes_t want =
          std::min<snd_pcm_uframes_t>(std::max<snd_pcm_sframes_t>(avail, 1), period - filled);
      const snd_pcm_sframes_t n = snd_pcm_readi(pcm, buffer.data() + filled * frame_bytes, want);
      if (n < 0) {
        empty_turn();
        handle_error(static_cast<int>(n));
        continue;
      }
      if (n > 0 && outage) recovered();
      more = n < avail;
      filled += static_cast<snd_pcm_uframes_t>(n);
      if (filled < period) continue;
      filled = 0;
      deliver();
    }
  }

  snd_pcm_t* pcm;  // closed by the capture thread when it ends
  Device device;
  SampleFormat format;
  uint16_t channels;
  uint32_t rate;
  snd_pcm_uframes_t period;
  size_t frame_bytes = 0;
  snd_pcm_uframes_t filled = 0;  // frames of the current block read so far
  // The wait after a wake-up that found nothing: a quarter of a period,
  // short against the buffer, long against a spin.
  int idle_pause_ms = 1;
  RawDataCallback data;
  ErrorCallback error;
  std::vector<std::byte> buffer;
  std::vector<pollfd> fds;
  int pcm_fd_count = 0;
  int wake_fd = -1;

  // Touched by the capture thread only (and by commands it executes).
  bool running = false;
  bool lost = false;
  bool outage = false;           // an error came and no frame since
  bool outage_reported = false;  // and it was said
  int retry_error = 0;           // the error to recover from at retry_at; 0: none
  std::chrono::nanoseconds retry_at{0};
  std::chrono::milliseconds retry_delay{0};
  bool quit = false;

  // Closed by the owner when it stops waiting for the thread: from then on
  // no callback is called, and the thread ends when it next comes round.
  CallbackGate gate;

  std::mutex mutex;
  std::condition_variable cv;
  Command pending = Command::None;
  bool done = false;
  Result<void> result;
};

class AlsaStream final : public InputStream::Backend {
 public:
  // The stream of an open, configured PCM, or the error that kept its
  // capture thread from starting (the PCM is then closed).
  static Result<std::unique_ptr<AlsaStream>> start(std::shared_ptr<Capture> capture) {
    if (!capture->prepare_poll()) {
      const int e = errno;
      return backend_specific_error(std::strerror(e));
    }
    auto stream = std::unique_ptr<AlsaStream>(new AlsaStream(capture));
    try {
      stream->thread_ = std::thread([capture]() mutable {
        capture->run();
        const bool left_behind = capture->gate.end();
        capture.reset();
        if (left_behind) g_threads_out.fetch_sub(1);  // the last thing it touches
      });
    } catch (const std::system_error& e) {
      return backend_specific_error(e.code().message());
    }
    return stream;
  }

  ~AlsaStream() override {
    if (!thread_.joinable()) return;  // never started, or left behind
    (void)command(Command::Quit, kAnswerTimeout);  // a thread that does not answer is left behind
    if (thread_.joinable()) thread_.join();  // it has answered and is on its way out
  }

  Result<void> play() override {
    if (!thread_.joinable()) return Error(text::stream_device_not_available);
    return command(Command::Play, kStartTimeout);
  }
  Result<void> pause() override {
    if (!thread_.joinable()) return {};
    return command(Command::Pause, kAnswerTimeout);
  }

 private:
  explicit AlsaStream(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}

  // Hands a command to the capture thread and waits for its result, so that
  // after pause() has returned no more blocks are delivered. A thread that
  // does not answer in time is left behind.
  Result<void> command(Command c, std::chrono::milliseconds limit) {
    if (std::this_thread::get_id() == thread_.get_id()) return capture_->execute(c);
    Capture& s = *capture_;
    std::unique_lock lock(s.mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool answered = s.cv.wait_until(lock, deadline, [&] { return s.pending == Command::None; });
    if (answered) {
      s.pending = c;
      s.done = false;
      s.wake();
      answered = s.cv.wait_until(lock, deadline, [&] { return s.done; });
    }
    if (!answered) {
      lock.unlock();
      leave_behind(limit);
      return Error(text::stream_device_not_available);
    }
    return s.result;
  }

  // The thread keeps its share of the capture state and ends by itself if it
  // ever comes back. The callbacks are cut off and dropped here, so that
  // nothing they own outlives the stream on a thread that may never end.
  void leave_behind(std::chrono::milliseconds limit) {
    platform::log::target("varnel::audio")
        .warn("The capture thread did not answer within {} ms; leaving its stream behind",
              limit.count());
    g_threads_out.fetch_add(1);  // before the close: the thread counts itself off after it
    if (capture_->gate.close(limit)) g_threads_out.fetch_sub(1);  // it had already ended
    capture_->data = nullptr;
    capture_->error = nullptr;
    capture_->wake();
    thread_.detach();
  }

  std::shared_ptr<Capture> capture_;
  std::thread thread_;
};

// A refused parameter: the configuration is not one the device takes.
Error param_error(int err) {
  if (err == -ENODEV) return Error(text::device_not_available);
  if (err == -EINVAL || err == -ENOENT) return Error(text::stream_config_not_supported);
  return backend_specific_error(snd_strerror(err));
}

}  // namespace

// ---------------------------------------------------------------------------
// The interface

size_t capture_threads_out() { return g_threads_out.load(); }

uint64_t capture_empty_turns() { return g_empty_turns.load(std::memory_order_relaxed); }

ProbeScope::ProbeScope() {
  auto& m = probe_memo();
  std::lock_guard lock(m.mutex);
  ++m.scopes;
}

ProbeScope::~ProbeScope() {
  auto& m = probe_memo();
  std::lock_guard lock(m.mutex);
  if (--m.scopes == 0) {
    m.readings.clear();
    m.definitions.clear();
  }
}

Result<Device> default_input_device() {
  route_alsa_messages();
  auto id = register_device("default", "");
  if (!id) return Error(text::no_default_device);
  return Device{*id, true};
}

Result<std::vector<Device>> devices() {
  route_alsa_messages();
  auto hints = pcm_hints();
  if (!hints) return hints.error();
  std::vector<Device> out;
  for (const Hint& h : *hints) {
    if (h.name.empty() || !hint_offers_capture(h.ioid)) continue;
    if (auto id = register_device(h.name, h.description)) out.push_back(Device{*id, false});
  }
  return out;
}

Result<std::string> device_name(const Device& device) {
  route_alsa_messages();
  auto entry = lookup(device.id);
  if (!entry) return Error(text::device_not_available);
  if (entry->description.empty()) {
    // A device not met in a listing (the default device): look its hint up.
    if (auto hints = pcm_hints()) {
      for (const Hint& h : *hints) {
        if (h.name == entry->pcm) return readable_name(entry->pcm, h.description);
      }
    }
  }
  return readable_name(entry->pcm, entry->description);
}

Result<std::vector<SupportedInputConfig>> supported_input_configs(const Device& device) {
  auto pcm = pcm_of(device);
  if (!pcm) return pcm.error();
  auto& m = probe_memo();
  std::optional<PcmDefinition> def;
  {
    std::lock_guard lock(m.mutex);
    if (auto it = m.definitions.find(*pcm); it != m.definitions.end()) def = it->second;
  }
  if (!def) def = pcm_definition(*pcm);
  const std::string key = def->text.empty() ? "pcm " + *pcm : def->text;
  {
    std::lock_guard lock(m.mutex);
    if (m.scopes > 0) m.definitions.insert_or_assign(*pcm, *def);
    if (auto it = m.readings.find(key); it != m.readings.end()) return it->second;
  }
  auto configs = probe_configs(*pcm, *def);
  std::lock_guard lock(m.mutex);
  if (m.scopes > 0) m.readings.insert_or_assign(key, configs);
  return configs;
}

Result<DefaultInputConfig> default_input_config(const Device& device) {
  auto configs = supported_input_configs(device);
  if (!configs) {
    // Listing capabilities of a device that cannot capture is not a stream type.
    if (configs.error().message() == text::invalid_argument_configs) {
      return Error(text::stream_type_not_supported);
    }
    return configs.error();
  }
  auto chosen = pick_default_config(*configs);
  if (!chosen) return Error(text::stream_type_not_supported);
  return *chosen;
}

Result<InputStream> build_input_stream_raw(const Device& device, const StreamConfig& config,
                                           SampleFormat format, RawDataCallback data_callback,
                                           ErrorCallback error_callback) {
  auto pcm_name = pcm_of(device);
  if (!pcm_name) return pcm_name.error();
  const auto alsa = alsa_format(format);
  if (!alsa || config.channels == 0) return Error(text::stream_config_not_supported);

  snd_pcm_t* handle = nullptr;
  int err = snd_pcm_open(&handle, pcm_name->c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0) return open_error(err, text::invalid_argument_build);
  Pcm pcm{handle};

  HwParams hw;
  if (hw.err < 0) return backend_specific_error(snd_strerror(hw.err));
  if ((err = snd_pcm_hw_params_any(pcm.handle, hw.p)) < 0) return open_error(err, text::invalid_argument_build);
  if ((err = snd_pcm_hw_params_set_access(pcm.handle, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
    return param_error(err);
  }
  if ((err = snd_pcm_hw_params_set_format(pcm.handle, hw.p, *alsa)) < 0) return param_error(err);
  if ((err = snd_pcm_hw_params_set_channels(pcm.handle, hw.p, config.channels)) < 0) {
    return param_error(err);
  }
  // The device runs at the stream's rate exactly (ALSA's nearest rate would
  // quietly deliver another one).
  if ((err = snd_pcm_hw_params_set_rate(pcm.handle, hw.p, config.rate, 0)) < 0) return param_error(err);
  if (config.buffer_size) {
    if ((err = snd_pcm_hw_params_set_period_size(pcm.handle, hw.p, *config.buffer_size, 0)) < 0) {
      return param_error(err);
    }
    // Room for a few blocks, so a short stall of the reader does not overrun.
    unsigned periods = kBufferPeriods;
    int dir = 0;
    (void)snd_pcm_hw_params_set_periods_near(pcm.handle, hw.p, &periods, &dir);
  }
  if ((err = snd_pcm_hw_params(pcm.handle, hw.p)) < 0) return param_error(err);

  snd_pcm_uframes_t period = 0;
  int dir = 0;
  if ((err = snd_pcm_hw_params_get_period_size(hw.p, &period, &dir)) < 0 || period == 0) {
    return backend_specific_error(snd_strerror(err < 0 ? err : -EINVAL));
  }

  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if ((err = snd_pcm_sw_params_current(pcm.handle, sw)) < 0) return backend_specific_error(snd_strerror(err));
  (void)snd_pcm_sw_params_set_avail_min(pcm.handle, sw, period);
  // The thread starts the device itself when the stream is played.
  snd_pcm_uframes_t boundary = 0;
  (void)snd_pcm_sw_params_get_boundary(sw, &boundary);
  (void)snd_pcm_sw_params_set_start_threshold(pcm.handle, sw, boundary);
  if ((err = snd_pcm_sw_params(pcm.handle, sw)) < 0) return backend_specific_error(snd_strerror(err));

  auto capture = std::make_shared<Capture>(pcm.handle, device, format, config.channels, config.rate, period,
                                           std::move(data_callback), std::move(error_callback));
  pcm.handle = nullptr;  // the capture state owns it now
  auto stream = AlsaStream::start(std::move(capture));
  if (!stream) return stream.error();
  return InputStream(std::move(stream).value());
}

}  // namespace varnel::platform::audio_device
