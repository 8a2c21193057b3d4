#pragma once
// Captures the records of one log target at warn level and above (or the
// level given), message text only, one line each.

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "platform/log/log.h"

namespace varnel::test {

class LogCapture {
 public:
  explicit LogCapture(std::string target, const std::string& level = "warn") : target_(std::move(target)),
        sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
    platform::log::configure(target_ + "=" + level, platform::log::ColorStyle::Never);
    sink_->set_pattern("%v");
    platform::log::target(target_).sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = platform::log::target(target_).sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    platform::log::configure("", platform::log::ColorStyle::Never);
  }
  std::string text() {
    sink_->flush();
    return out_.str();
  }

 private:
  std::string target_;
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace varnel::test
