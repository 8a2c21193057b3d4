// The settings row on a real tuner running written WAV files.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include "app/settings_row.h"
#include "imgui_harness.h"
#include "support/wav_writer.h"
#include "tuner/tuner.h"

namespace varnel::app {
namespace {

namespace fs = std::filesystem;
using audio::enumerator::FileSource;
using audio::enumerator::InputDevice;

// 4800 samples at 48 kHz make 0.1 s of a 440 Hz sine with amplitude 12000, written as 16-bit
// samples in a RIFF file.
void write_tone(const fs::path& path) {
  std::vector<int16_t> samples(4800);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0)));
  }
  const auto bytes = test::riff().fmt(1, 1, 48000, 16).data(test::le16_samples(samples)).bytes;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SettingsRowOnTuner, ShowsTheRunningFilePicksAnotherAndSetsTheView) {
  // The process id in the directory name keeps concurrent runs of this test apart.
  const fs::path dir = fs::temp_directory_path() / ("settings_row_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<InputDevice> devices;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "one.wav" : "two.wav";
    write_tone(dir / name);
    // Each file becomes a one-channel entry whose index matches its place in the list.
    devices.push_back(InputDevice{FileSource{(dir / name).string()}, name, i, 1});
  }
  {
    // The tuner lives in an inner block so it is destroyed before its files are removed.
    tuner::Tuner tuner(devices, pipeline::make_repaint_callback([] {}));
    tuner.start(0, 1);
    ASSERT_NE(tuner.running(), nullptr);
    std::atomic<bool> show_about{false};
    test::HeadlessImGui ui;
    const auto body = [&] { settings_row_ui(tuner, show_about); };
    EXPECT_NE(ui.frame_text(body).find("one.wav"), std::string::npos);

    // Vertical centre of the settings row, where the sweep looks for the combo boxes.
    const float row_y = ImGui::GetStyle().WindowPadding.y + ImGui::GetFontSize() / 2;
    const ImVec2 combo = ui.find_item(test::HeadlessImGui::id_of("##input_combo"), row_y, body);
    ASSERT_GE(combo.x, 0.0f);
    ui.click(combo, body);
    // The extra frame lets the newly placed popup settle before one of its lines is clicked.
    ui.step(body);
    ui.click(test::HeadlessImGui::popup_line_centre(1), body);
    ASSERT_NE(tuner.running(), nullptr);
    EXPECT_EQ(tuner.running()->stream.input().name, "two.wav");

    const ImVec2 view = ui.find_item(test::HeadlessImGui::id_of("##view_combo"), row_y, body);
    ASSERT_GE(view.x, 0.0f);
    ui.click(view, body);
    ui.step(body);
    ui.click(test::HeadlessImGui::popup_line_centre(1), body);  // "Scope"
    EXPECT_EQ(tuner.visualization(), tuner::Visualization::Scope);
    EXPECT_TRUE(tuner.waveform_wanted());
    tuner.stop();
  }
  // Removes the written files and their directory.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnel::app
