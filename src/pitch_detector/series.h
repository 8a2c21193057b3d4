#pragma once
// One named curve of the analysis view.

#include <string>
#include <utility>
#include <vector>

namespace varnel::pitch_detector {

struct Series {
  std::vector<std::pair<float, float>> points;  // (x, y)
  std::string name;
};

}  // namespace varnel::pitch_detector
