#include "app/tuner_app.h"

#include <imgui.h>

#include <utility>

#include "app/about_window.h"
#include "app/frame_layout.h"
#include "app/pitch_display.h"
#include "app/restore.h"
#include "app/settings_row.h"
#include "pipeline/shared_state.h"
#include "platform/gui/widgets/theme.h"

namespace varnel::app {

namespace {

// The running stream, or null while the tuner is in an error state.
const audio::stream::AudioStream* running_stream(const tuner::Tuner& tuner) {
  const tuner::Running* running = tuner.running();
  return running ? &running->stream : nullptr;
}

void set_look(platform::gui::CreationContext& context) {
  namespace gui = platform::gui;
  // The image-decoding loader, once per GUI context.
  if (context.loaders && !context.loaders->is_installed(gui::ImageLoader::kId)) {
    context.loaders->install_image_loader();
  }
  // The dark preset with a transparent deepest background (the window's own
  // gradient shows behind plots and fields); labels are never selectable.
  gui::apply_dark_style(ImGui::GetStyle());
  gui::set_theme_preference(gui::ThemePreference::Dark);
  static_assert(!gui::kLabelsSelectable);
}

}  // namespace

TunerApp::TunerApp(std::vector<audio::enumerator::InputDevice> devices, std::function<void()> repaint)
    // Called by the analysis thread after every pass: wakes the loop for a
    // new frame of the main window.
    : tuner(std::move(devices), pipeline::make_repaint_callback(std::move(repaint))),
      show_about(std::make_shared<std::atomic<bool>>(false)),
      licenses_open(std::make_shared<std::atomic<bool>>(false)) {}

std::unique_ptr<TunerApp> TunerApp::create(platform::gui::CreationContext& context,
                                           std::optional<std::string> file, std::string_view licenses,
                                           std::vector<audio::enumerator::InputDevice> devices) {
  set_look(context);
  auto app = std::make_unique<TunerApp>(std::move(devices));
  app->licenses = licenses;
  app->licenses_open->store(stored_licenses_open(context.storage), std::memory_order_relaxed);

  std::optional<std::string> stored;
  if (context.storage) stored = context.storage->get(kTunerStateKey);
  restore_tuner_state(app->tuner, stored);
  start_initial_input(app->tuner, file,
                      [](const tuner::Tuner& t) { return t.running() != nullptr; });
  return app;
}

TunerState TunerApp::tuner_state() const {
  TunerState state;
  if (const auto* stream = running_stream(tuner)) {
    // The stream's own copy of its entry: the file's name for the WAV entry.
    state.device_name = stream->input().name;
    state.channel_mask = stream->channel_mask();
  }
  state.reference_frequency = tuner.reference_frequency;
  state.visualization = tuner.visualization();
  return state;
}

void TunerApp::save(platform::store::Storage& storage) {
  storage.set(kTunerStateKey, encode_tuner_state(tuner_state()));
  save_licenses_open(storage, licenses_open->load(std::memory_order_relaxed));
}

void TunerApp::on_exit() { tuner.stop(); }

void TunerApp::update(platform::gui::FrameRequests& frame) {
  // One result for the whole frame, even if a newer one is published meanwhile.
  std::shared_ptr<const pipeline::AnalysisResult> result = tuner.analysis();
  frame_layout(
      frame, AboutWindow{show_about, licenses_open, licenses},
      [&] { settings_row_ui(tuner, *show_about); },
      [&] { pitch_display_ui(*result, tuner); });
  result.reset();
}

}  // namespace varnel::app
