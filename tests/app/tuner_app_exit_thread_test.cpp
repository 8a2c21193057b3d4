// The application's exit hook on a real tuner whose analysis thread failed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <vector>

#include "app/tuner_app.h"
#include "audio/enumerator/enumerator.h"
#include "platform/error/failure.h"
#include "support/wav_writer.h"

namespace varnel::app {
namespace {

using namespace std::chrono_literals;

// The window loop calls on_exit after its last save; the stop there is where
// a failed analysis thread must surface, as the failure that ends the
// program through the dirty-exit guard, not as a log line of a destructor.
TEST(TunerAppExit, AFailedAnalysisThreadFailsTheExitHook) {
  const std::string path = test::write_temp("exit.wav", test::sine_wav16(440.0, 48000, 4800));
  std::vector<audio::enumerator::InputDevice> devices;
  audio::enumerator::add_file_input(devices, path);
  // The first repaint of the first pass throws: the analysis thread fails.
  auto failed = std::make_shared<std::promise<void>>();
  TunerApp app(std::move(devices), [failed] {
    failed->set_value();
    throw std::runtime_error("repaint failed");
  });
  app.tuner.start(0, 1);
  ASSERT_NE(app.tuner.running(), nullptr);
  ASSERT_EQ(failed->get_future().wait_for(60s), std::future_status::ready);

  try {
    app.on_exit();
    ADD_FAILURE() << "the exit hook did not fail";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.text(), "thread to stop");
  }
  EXPECT_EQ(app.tuner.running(), nullptr);
  app.on_exit();  // nothing runs any more: nothing to fail
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace varnel::app
