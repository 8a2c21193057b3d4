#include "pipeline/pipeline.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>

#include "platform/error/failure.h"
#include "platform/log/log.h"

namespace varnel::pipeline {
namespace {

constexpr const char* kThreadName = "Pitch Detector";
constexpr const char* kLogTarget = "varnel::pipeline";
// The debug form of a send error: the message it carries is not shown.
constexpr const char* kSendErrorDebug = "SendError { .. }";

// The thread's entry: runs the loop, which owns the detector and the handles
// and releases them as it returns or unwinds, and records a failure for the
// join to report. A failure ends this thread only.
void pipeline_thread_closure(std::unique_ptr<detail::ThreadBody> body,
                             std::shared_ptr<detail::ThreadOutcome> outcome) {
  pthread_setname_np(pthread_self(), kThreadName);
  try {
    body->run();
  } catch (const std::exception& e) {
    outcome->failure = e.what();
  } catch (...) {
    outcome->failure = "unknown failure";
  }
  body.reset();
  if (outcome->failure) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kThreadName, outcome->failure->c_str());
  }
}

}  // namespace

Pipeline::Pipeline(std::thread thread, platform::sync::BoundedSender<bool> control,
                   std::shared_ptr<detail::ThreadOutcome> outcome)
    : thread_(std::move(thread)), control_(std::move(control)), outcome_(std::move(outcome)) {}

platform::Result<Pipeline> Pipeline::spawn(std::unique_ptr<detail::ThreadBody> body,
                                           platform::sync::BoundedSender<bool> control) {
  auto outcome = std::make_shared<detail::ThreadOutcome>();
  std::thread thread;
  try {
    thread = std::thread(pipeline_thread_closure, std::move(body), outcome);
  } catch (const std::system_error& e) {
    return platform::Error(e.code().message());
  }
  return Pipeline(std::move(thread), std::move(control), std::move(outcome));
}

std::optional<std::string> Pipeline::stop_steps() {
  // 1. Stop, waiting for room behind a pending wake-up, which the thread
  //    consumes with one more pass. A gone receiver means the thread failed.
  if (!control_->send(true)) {
    platform::log::target(kLogTarget).error("could not send control message {}", kSendErrorDebug);
  }
  // 2. Take the thread.
  std::thread thread = std::move(thread_);
  // 3. Join; the thread's failure becomes the stop's.
  std::optional<std::string> failure;
  try {
    thread.join();
    if (outcome_->failure) failure = "thread to stop";
  } catch (const std::system_error& e) {
    failure = e.what();  // the thread facility itself failed
    if (thread.joinable()) thread.detach();
  }
  control_.reset();
  outcome_.reset();
  return failure;
}

void Pipeline::stop() {
  if (!thread_.joinable()) throw platform::Failure("drop to be called at most once");
  if (auto failure = stop_steps()) throw platform::Failure(*failure);
}

void Pipeline::stop_quietly() noexcept {
  if (!thread_.joinable()) return;  // stopped already, or moved from
  try {
    if (auto failure = stop_steps()) platform::log::target(kLogTarget).error("{}", *failure);
  } catch (...) {
    // Logging itself failed; nothing is left to tell.
  }
}

Pipeline& Pipeline::operator=(Pipeline&& other) noexcept {
  if (this != &other) {
    stop_quietly();
    thread_ = std::move(other.thread_);
    control_ = std::move(other.control_);
    outcome_ = std::move(other.outcome_);
  }
  return *this;
}

Pipeline::~Pipeline() { stop_quietly(); }

}  // namespace varnel::pipeline
