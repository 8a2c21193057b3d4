#include "pitch_detector/pitch_detector.h"

namespace varnel::pitch_detector {

PitchDetector::PitchDetector(float rate) : buffer(16384, 0.0f), sample_rate(rate) {}

PassOutput PitchDetector::process(uint64_t, bool) { return {}; }

}  // namespace varnel::pitch_detector
