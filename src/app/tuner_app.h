#pragma once
// The application object the window shell runs: the tuner and the flag that
// keeps the About window open. Creation sets the look, builds the input list,
// restores the saved settings and starts an input; the save writes the
// settings back under `tuner_state`, and the About window's licence section
// state beside them.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tuner_state.h"
#include "platform/gui/window/gui.h"
#include "tuner/tuner.h"

namespace varnel::app {

class TunerApp final : public platform::gui::App {
 public:
  // `file`: the WAV path of the command line, played in a loop as an extra
  // list entry; `licenses`: the text the About window shows, static;
  // `devices`: the input list, read beforehand (it takes the sound system a
  // while, which the program spends making its window meanwhile; a
  // ProbeScope held from before that reading until this returns lets the
  // first start reuse the list's readings). Never fails: failures end as the
  // tuner's state or a warning.
  static std::unique_ptr<TunerApp> create(platform::gui::CreationContext& context,
                                          std::optional<std::string> file, std::string_view licenses,
                                          std::vector<audio::enumerator::InputDevice> devices);

  // The tuner as creation makes it, before the restore: on `devices`, with
  // new shared slots and flags, a repaint callback that wakes the window
  // loop (`repaint`, which a test may replace), "Uninitialized", 440 Hz and
  // no view; the About window closed.
  explicit TunerApp(std::vector<audio::enumerator::InputDevice> devices,
                    std::function<void()> repaint = platform::gui::request_repaint);

  void update(platform::gui::FrameRequests& frame) override;
  void save(platform::store::Storage& storage) override;
  // Stops the tuner here, on the main thread, after the last save: a failed
  // analysis thread then throws platform::Failure out of the window loop and
  // ends the program through the dirty-exit guard (a destructor could only
  // log it).
  void on_exit() override;

  // The record the save stores: no device and mask while the tuner is in an
  // error state.
  TunerState tuner_state() const;

  // Released in this order: the tuner (stopping input and analysis) first.
  tuner::Tuner tuner;
  std::shared_ptr<std::atomic<bool>> show_about;
  // The About window's licence section: open or not (saved), and its text.
  std::shared_ptr<std::atomic<bool>> licenses_open;
  std::string_view licenses;
};

}  // namespace varnel::app
