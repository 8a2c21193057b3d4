#pragma once
// What the tuner's window tests share: the program under a private X server
// (ProgramUnderX), the tone they play it, the colour of a note in tune and
// the way to its About window.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/program_under_x.h"
#include "support/screenshot.h"
#include "support/wav_writer.h"

namespace varnel::test {

// The note label and the meter's marker of a note in tune.
inline constexpr Rgb kInTune{189, 255, 97};

class PellarinUnderX : public ProgramUnderX {
 protected:
  using ProgramUnderX::ProgramUnderX;

  static inline const std::string kProgram = std::string(VARNEL_BINARY_DIR) + "/pellarin";

  // A second of a 440 Hz tone as dir()/`name`: whole cycles, so that it
  // loops without a seam.
  std::filesystem::path write_tone(const std::string& name = "tone.wav") const {
    return write_file(dir() / name, sine_wav16(440.0, 44100, 44100));
  }

  // Clicks the information button at (`px`, `py`) in `window` until the
  // About window shows, for up to 30 s (the first clicks may land before the
  // first frames). `focus`, an xdotool command, first gives the window the
  // pointer: without a window manager it takes it only once focused.
  std::optional<unsigned long> open_about(unsigned long window, int px, int py,
                                          const std::string& focus = "windowfocus") const {
    using namespace std::chrono_literals;
    const std::string w = std::to_string(window);
    std::optional<unsigned long> about;
    for (const auto end = std::chrono::steady_clock::now() + 30s; !about && std::chrono::steady_clock::now() < end;) {
      x("xdotool " + focus + " " + w);
      std::this_thread::sleep_for(300ms);
      x("xdotool mousemove --window " + w + " " + std::to_string(px) + " " + std::to_string(py));
      std::this_thread::sleep_for(300ms);
      x("xdotool click 1");
      about = wait_for_window("About", 2s);
    }
    return about;
  }
};

}  // namespace varnel::test
