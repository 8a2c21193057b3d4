// The application object on a real tuner without devices: the record its save
// stores, and its frame update in a headless GUI context.
#include "app/tuner_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/frame_layout.h"
#include "audio/enumerator/enumerator.h"
#include "platform/gui/testing/headless.h"
#include "support/wav_writer.h"

namespace varnel::app {
namespace {

// Saves into a fresh storage and returns the stored text; if nothing was stored, the placeholder
// cannot equal any expected record, so the test fails visibly.
std::string saved(TunerApp& app) {
  platform::store::Storage storage;
  app.save(storage);
  return storage.get(kTunerStateKey).value_or("<nothing stored>");
}

TEST(TunerAppSave, ErrorStateStoresNeitherDeviceNorMask) {
  TunerApp app({});
  // Starting from an empty list fails, so the saved record has None for device and mask but keeps
  // the reference and the view.
  app.tuner.start(0, 3);  // an empty list: "Device not found 0"
  app.tuner.reference_frequency = 442.5f;
  app.tuner.set_visualization(Visualization::XY);
  EXPECT_EQ(saved(app), "(device_name:None,channel_mask:None,reference_frequency:Some(442.5),visualization:XY)");
}

TEST(TunerAppSave, RunningFileStoresItsNameAndEffectiveMask) {
  // 4410 samples of a 440 Hz sine at 44100 Hz, amplitude 8000: one tenth of a second.
  std::vector<int16_t> tone(4410);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0)));
  const std::string path = test::write_temp(
      "tone \"A\".wav", test::riff().fmt(1, 1, 44100, 16).data(test::le16_samples(tone)).bytes);

  std::vector<audio::enumerator::InputDevice> devices;
  audio::enumerator::add_file_input(devices, path);
  TunerApp app(std::move(devices));
  // Mask 3 is asked for, but a one-channel file keeps only bit 0, so the record stores 1.
  app.tuner.start(0, 3);  // one channel: the effective mask is 1
  const std::string name = std::filesystem::path(path).filename().string();
  std::string escaped;
  // Puts a backslash before each quote, as the encoder writes it.
  for (char c : name) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  EXPECT_EQ(saved(app), "(device_name:Some(\"" + escaped +
                            "\"),channel_mask:Some(1),reference_frequency:Some(440.0),visualization:None)");
  std::filesystem::remove(path);
}

TEST(TunerAppUpdate, RequestsTheAboutWindowOnlyWhileTheFlagIsSet) {
  platform::gui::HeadlessGui gui;
  TunerApp app({});
  // Counts the requests that one frame of update makes.
  auto frame = [&] { return gui.step([&](platform::gui::FrameRequests& f) { app.update(f); }).requests().size(); };
  EXPECT_EQ(frame(), 0u);
  app.show_about->store(true);
  EXPECT_EQ(frame(), 1u);
  // The single request is the about window.
  EXPECT_EQ(gui.step([&](platform::gui::FrameRequests& f) { app.update(f); }).requests().at(0).id, kAboutViewportId);
  app.show_about->store(false);
  EXPECT_EQ(frame(), 0u);
}

}  // namespace
}  // namespace varnel::app
