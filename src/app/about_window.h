#pragma once
// The About window's contents, drawn by the toolkit in the About window's own
// context whenever it draws that window.

#include <atomic>

namespace varnel::app {

// Draws the window and, when the user asked it to close, stores false into
// `show_about`, so the next frame of the main window no longer requests it.
void about_viewport_ui(std::atomic<bool>& show_about);

}  // namespace varnel::app
