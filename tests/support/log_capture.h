#pragma once
// Captures the records of some log targets at warn level and above (or the
// level given), message text only, one line each, in the order they were
// written. Safe to read while other threads log.

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace varnel::test {

class LogCapture {
  // Keeps the text under the sink's own lock, which every write takes.
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::string text() {
      std::lock_guard lock(mutex_);
      return text_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      spdlog::memory_buf_t formatted;
      formatter_->format(msg, formatted);
      text_.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

   private:
    std::string text_;
  };

 public:
  explicit LogCapture(std::string target, const std::string& level = "warn")
      : LogCapture(std::vector<std::string>{std::move(target)}, level) {}
  explicit LogCapture(std::vector<std::string> targets, const std::string& level = "warn")
      : targets_(std::move(targets)), sink_(std::make_shared<Sink>()) {
    std::string filter;
    for (const auto& t : targets_) filter += (filter.empty() ? "" : ",") + t + "=" + level;
    platform::log::configure(filter, platform::log::ColorStyle::Never);
    sink_->set_pattern("%v");
    for (const auto& t : targets_) platform::log::target(t).sinks().push_back(sink_);
  }
  ~LogCapture() {
    for (const auto& t : targets_) {
      auto& sinks = platform::log::target(t).sinks();
      sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    platform::log::configure("", platform::log::ColorStyle::Never);
  }
  std::string text() { return sink_->text(); }

 private:
  std::vector<std::string> targets_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace varnel::test
