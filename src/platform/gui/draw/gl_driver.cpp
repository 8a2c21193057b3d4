/*
 * Decides how a window's frames are presented from two strings: the GL renderer name and the
 * screen's GLX extension list. Only a renderer recognised as running on the CPU gets the savings.
 * It always gets CPU stroke images, and gets partial copies only when GLX_MESA_copy_sub_buffer
 * appears as a whole word. current_presentation reads both strings from the current context and
 * display, unless force_presentation has stored an override, which then answers every later call.
 */
#include "platform/gui/draw/gl_driver.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace varnel::platform::gui {

namespace {

bool contains_word(std::string_view list, std::string_view name) {
  for (size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
    const size_t end = at + name.size();
    // A match counts only when bounded by the list's ends or a blank, so
    // "GLX_MESA_copy_sub_buffer2" is rejected and the search resumes one character further on.
    if ((at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' ')) return true;
  }
  return false;
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Empty until force_presentation sets it; nothing here clears it again.
std::optional<Presentation> g_forced;

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // Mesa's: "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", and the old
  // swrast's "Software Rasterizer"; zink on lavapipe names llvmpipe too.
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return contains_ignoring_case(renderer, name); });
}

Presentation choose_presentation(std::string_view renderer, std::string_view glx_extensions) {
  // Both flags stay false for any other renderer.
  if (!is_software_renderer(renderer)) return {};
  return {contains_word(glx_extensions, "GLX_MESA_copy_sub_buffer"), true};
}

Presentation current_presentation() {
  if (g_forced) return *g_forced;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  Display* display = glXGetCurrentDisplay();
  const char* extensions = display ? glXQueryExtensionsString(display, DefaultScreen(display)) : nullptr;
  // A missing renderer or display reads as an empty string: no partial copies, and software
  // detection fails.
  return choose_presentation(renderer ? renderer : "", extensions ? extensions : "");
}

void force_presentation(const Presentation& presentation) { g_forced = presentation; }

}  // namespace varnel::platform::gui
