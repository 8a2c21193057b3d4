/*
 * Gives a pitch detector copies of the newest samples in a shared ring, one pass per interval, and
 * returns the median of the pitches it reported.
 */
#include "ring_pitch.h"

#include <algorithm>
#include <span>
#include <vector>
#include <thread>

#include "pitch_detector/pitch_detector.h"

namespace varnel::test {

std::optional<float> ring_pitch(const audio::ringbuffer::SharedRingBuffer& ring, float rate, int passes,
                                std::chrono::milliseconds interval) {
  pitch_detector::PitchDetector detector(rate);
  std::vector<float> pitches;
  for (int i = 0; i < passes; ++i) {
    uint64_t now = 0;
    {
      // The lock is held only for the copy, so the live source keeps writing while the detector
      // runs its pass.
      auto r = ring->lock();
      now = r->read_into(std::span<float>(detector.buffer).first(detector.window_length));
    }
    if (auto pitch = detector.process(now, false).pitch) pitches.push_back(*pitch);
    std::this_thread::sleep_for(interval);
  }
  if (pitches.empty()) return std::nullopt;
  // nth_element puts the middle value at index size/2: of five pitches that is the third smallest,
  // so two outliers on either side cannot move it.
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  return pitches[pitches.size() / 2];
}

}  // namespace varnel::test
