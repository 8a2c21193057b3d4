// Pellarin: the logger, the optional WAV argument, the window options, the
// dirty-exit guard and the window loop running the tuner.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/tuner_app.h"
#include "audio/enumerator/enumerator.h"
#include "dirty_exit_guard.h"
#include "licenses.h"
#include "platform/audio_device/audio_device.h"
#include "platform/error/failure.h"
#include "platform/gui/window/close_signals.h"
#include "platform/gui/widgets/embedded.h"
#include "platform/gui/testing/present_check.h"
#include "platform/gui/window/gui.h"
#include "platform/gui/widgets/image.h"
#include "platform/log/log.h"
#include "platform/notation/utf8.h"
#include "platform/process/environment.h"

namespace {

namespace gui = varnel::platform::gui;
namespace log = varnel::platform::log;

constexpr int kFailureStatus = 101;

bool valid_text(std::string_view text) {
  while (!text.empty()) {
    const size_t length = varnel::platform::notation::utf8::decode(text).second;
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// PELLARIN_LOG: per-target filter ("varnel::audio=warn,error"); without it,
// or when it is not valid text, errors only. PELLARIN_LOG_STYLE: "always",
// "never", anything else automatic.
void configure_logger() {
  const char* filter = std::getenv("PELLARIN_LOG");
  if (filter && !valid_text(filter)) filter = nullptr;
  const char* style_text = std::getenv("PELLARIN_LOG_STYLE");
  const std::string_view style = style_text ? style_text : "";
  const log::ColorStyle colors = style == "always"  ? log::ColorStyle::Always
                                 : style == "never" ? log::ColorStyle::Never
                                                    : log::ColorStyle::Auto;
  log::configure(filter ? filter : "", colors);
}

// A failure on the main thread: its description, as the program ends.
void report_failure(std::string_view description) {
  std::fprintf(stderr, "success: %.*s\n", static_cast<int>(description.size()), description.data());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Before the GL driver is loaded, and a value the user set wins. Mesa's
  // software rasteriser (llvmpipe) otherwise starts a thread per core and
  // wakes them all for every frame: for a window of this size that costs
  // more than it gains. Hardware drivers do not read the variable, and the
  // programs the tuner starts (the browser) do not get it.
  varnel::platform::process::set_for_this_process("LP_NUM_THREADS", "0");
  // The same rasteriser takes each frame's working memory from the heap and
  // gives it back at the frame's end; glibc would return that top of the
  // heap to the system and fault it in again page by page the next frame.
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  configure_logger();

  // Only the first argument counts; an empty one is still a path.
  std::optional<std::string> wav_path;
  if (argc > 1 && argv[1]) wav_path = std::string(argv[1]);

  gui::WindowOptions options;
  options.inner_size = ImVec2(800.0f, 800.0f);
  options.min_inner_size = ImVec2(800.0f, 400.0f);
  options.app_id = "pellarin";
  // PELLARIN_FRAME_STATS: a file that gets the window's frame counters.
  if (const char* stats = std::getenv("PELLARIN_FRAME_STATS"); stats && *stats)
    options.frame_stats_file = std::string(stats);
  // PELLARIN_PRESENT_CHECK: a file that gets a check of every presented frame.
  std::optional<gui::PresentCheck> present_check;
  if (const char* check = std::getenv("PELLARIN_PRESENT_CHECK"); check && *check) {
    present_check.emplace(check);
    options.present_observer = &*present_check;
  }
  auto icon = gui::decode_png(varnel::embedded::icon_png());
  if (!icon) {
    std::fputs("Failed to load icon\n", stderr);
    return kFailureStatus;
  }
  options.icon = std::move(*icon);

  // A log-out, a service manager or Ctrl+C closes the window as its close
  // button does: the final save, status 0.
  gui::close_on_termination_signals();

  int status = kFailureStatus;
  {
    varnel::bin::DirtyExitGuard guard;
    // Every failure is reported before the guard runs, as the program ends.
    try {
      // Reading the input list costs the sound system a tenth of a second
      // and more, and nothing of the window needs it: it is read while the
      // window and its GL context are made. The probe scope keeps the
      // list's readings for the first start and ends with the creation.
      std::optional<varnel::platform::audio_device::ProbeScope> probes(std::in_place);
      auto devices = std::async(std::launch::async, varnel::audio::enumerator::enumerate_input_devices);
      auto result = gui::run("Pellarin", options, [&](gui::CreationContext& context) {
        const auto licenses = varnel::embedded::licenses();
        auto app = varnel::app::TunerApp::create(
            context, wav_path, std::string_view(reinterpret_cast<const char*>(licenses.data()), licenses.size()),
            devices.get());
        probes.reset();
        return std::unique_ptr<gui::App>(std::move(app));
      });
      if (result) {
        guard.clean = true;
        status = 0;
      } else {
        report_failure(result.error().message());
      }
    } catch (const varnel::platform::Failure& failure) {
      report_failure(failure.text());
    } catch (const std::exception& error) {
      report_failure(error.what());
    } catch (...) {
      report_failure("unknown failure");
    }
  }
  // A capture thread left behind may still write to the log: everything is
  // saved by now, so the program ends without the static destructors.
  if (varnel::platform::audio_device::capture_threads_out() > 0) {
    std::fflush(nullptr);
    std::quick_exit(status);
  }
  return status;
}
