#include "tuner/tuner.h"

#include <optional>
#include <string>
#include <utility>

#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/ring_buffer_sink.h"
#include "pitch_detector/pitch_detector.h"
#include "platform/audio_device/audio_device.h"
#include "platform/error/failure.h"
#include "platform/log/log.h"
#include "platform/sync/bounded_channel.h"
#include "platform/wav/wav_reader.h"
#include "tuner/analysis_rate.h"
#include "tuner/channel_mask.h"

namespace varnel::tuner {

using platform::Error;

Running::~Running() {
  // Members would go in reverse order; the source is released here first.
  { audio::stream::AudioStream released = std::move(stream); }
}

Tuner::Tuner(std::vector<InputDevice> devices_in, pipeline::RepaintCallback repaint_callback)
    : devices(std::move(devices_in)),
      analysis_slot_(pipeline::make_analysis_slot()),
      analysis_enabled_(pipeline::make_shared_flag(false)),
      waveform_wanted_(pipeline::make_shared_flag(false)),
      waveform_slot_(pipeline::make_waveform_slot()),
      state_(Error(kUninitialized)),
      repaint_callback_(std::move(repaint_callback)) {}

Tuner::~Tuner() {
  try {
    stop();
  } catch (const platform::Failure& failure) {
    platform::log::target("varnel::tuner").error("{}", failure.text());
  }
}

void Tuner::start(size_t index, uint64_t channel_mask) {
  // The settings row asks for this every frame: the same entry with the same
  // mask returns here, with no lock and no allocation.
  if (const Running* run = running();
      run != nullptr && run->stream.input().index == index && run->stream.channel_mask() == channel_mask) {
    return;
  }

  const InputDevice* entry = nullptr;
  for (const InputDevice& d : devices) {
    if (d.index == index) {
      entry = &d;
      break;
    }
  }
  if (entry == nullptr) {
    stop();
    state_.emplace<Error>("Device not found " + std::to_string(index));
    return;
  }

  // The old source and analysis thread have ended before anything new opens.
  stop();

  // The rate's question and the stream's own choice read a device once.
  const platform::audio_device::ProbeScope probes;
  // A file is opened once, here: its header gives the analysis rate and the
  // open reader goes on to the source.
  std::optional<platform::wav::WavReader> file;
  float rate;
  if (const auto* source = std::get_if<audio::enumerator::FileSource>(&entry->source)) {
    platform::Result<platform::wav::WavReader> opened = platform::wav::WavReader::open(source->path);
    if (!opened) {
      state_.emplace<Error>(opened.error());
      return;
    }
    rate = analysis_rate_for(opened->format().sample_rate);
    file.emplace(std::move(opened).value());
  } else {
    rate = analysis_rate(std::get<audio::enumerator::DeviceSource>(entry->source));
  }
  const uint64_t mask = effective_mask(channel_mask, entry->channels);

  auto detector = std::make_unique<pitch_detector::PitchDetector>(rate);
  audio::ringbuffer::SharedRingBuffer ring = audio::ringbuffer::make_shared_ring(detector->window_length);
  auto [control, receiver] = platform::sync::bounded_channel<bool>();
  platform::sync::BoundedSender<bool> notify = control;

  platform::Result<pipeline::Pipeline> started = pipeline::Pipeline::create(
      std::move(receiver), analysis_enabled_, ring, std::move(detector), analysis_slot_, waveform_slot_,
      waveform_wanted_, repaint_callback_, std::move(control));
  if (!started) {
    // The channel, the ring and the detector went with the failed creation.
    state_.emplace<Error>(started.error());
    return;
  }
  pipeline::Pipeline pipeline = std::move(started).value();

  audio::sink::RingBufferSink sink(ring, std::move(notify));
  platform::Result<audio::stream::AudioStream> stream =
      file ? audio::stream::AudioStream::start_file(*entry, std::move(*file), mask, std::move(sink), rate)
           : audio::stream::AudioStream::start(*entry, mask, std::move(sink), rate);
  if (!stream) {
    // The thread made for this source ends at the stop message; it is joined
    // before the source's error becomes the state.
    pipeline.stop();
    state_.emplace<Error>(stream.error());
    return;
  }
  state_.emplace<Running>(std::move(stream).value(), std::move(pipeline));
}

void Tuner::stop() {
  Running* run = std::get_if<Running>(&state_);
  if (run == nullptr) return;
  Running old = std::move(*run);
  state_.emplace<Error>(kUninitialized);
  // The source first: a device stream is paused and released, the WAV thread
  // is told to end; then the analysis thread is stopped and joined.
  { audio::stream::AudioStream released = std::move(old.stream); }
  old.pipeline.stop();
}

void Tuner::set_visualization(Visualization v) {
  if (v == visualization_) return;
  visualization_ = v;
  analysis_enabled_->store(v == Visualization::Analysis);
  waveform_wanted_->store(v == Visualization::XY || v == Visualization::Scope);
}

std::shared_ptr<const pipeline::AnalysisResult> Tuner::analysis() const {
  return *analysis_slot_->lock();
}

std::shared_ptr<const pipeline::WaveformSnapshot> Tuner::waveform() const {
  auto slot = waveform_slot_->lock();
  return slot->has_value() ? **slot : nullptr;
}

}  // namespace varnel::tuner
