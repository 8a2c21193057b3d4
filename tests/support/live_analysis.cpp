/*
 * Sets up a real pitch-detection pipeline over a private ring buffer and result slot, and reads
 * its published pitches. The constructor makes the control channel, keeps a sender for sinks and
 * hands the receiver to Pipeline::create. median_pitch only samples the shared slot, so a source
 * has to keep feeding the ring meanwhile.
 */
#include "live_analysis.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pitch_detector/pitch_detector.h"

namespace varnel::test {

LiveAnalysis::LiveAnalysis(float rate) {
  auto [tx, rx] = platform::sync::bounded_channel<bool>();
  sender_.emplace(tx);
  auto created = pipeline::Pipeline::create(std::move(rx), pipeline::make_shared_flag(false), ring_,
                                            pitch_detector::PitchDetector(rate), slot_,
                                            pipeline::make_waveform_slot(), pipeline::make_shared_flag(false),
                                            pipeline::make_repaint_callback(), std::move(tx));
  // A pipeline that cannot be created fails the constructor, so no object exists without a running
  // analysis thread.
  if (!created.ok()) throw std::runtime_error(created.error().message());
  pipeline_.emplace(std::move(created).value());
}

LiveAnalysis::~LiveAnalysis() {
  // This object's sender is dropped before the pipeline is destroyed.
  sender_.reset();
  pipeline_.reset();  // stops and joins the analysis thread
}

std::optional<float> LiveAnalysis::median_pitch(int samples, std::chrono::milliseconds interval) const {
  std::vector<float> pitches;
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(interval);
    // Copies the result while holding the slot's lock, so the analysis thread can keep publishing.
    const auto result = *slot_->lock();
    if (result && result->pitch) pitches.push_back(*result->pitch);
  }
  if (pitches.empty()) return std::nullopt;
  // Partial sort up to the middle; with an even count the upper middle wins, so for 24 pitches the
  // result is element 12.
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  return pitches[pitches.size() / 2];
}

}  // namespace varnel::test
