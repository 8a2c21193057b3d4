#pragma once
// The About window's contents, drawn by the toolkit in the About window's own
// context whenever it draws that window: the package name, the version, the
// author, the maker's link, and the licences of the build in a collapsing
// section.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/store.h"

namespace varnel::app {

inline constexpr std::string_view kPackageName = "varnel";
inline constexpr std::string_view kAuthor = "Quistmoor";
inline constexpr const char* kLicensesHeader = "Third Party Licenses";
// The store's key of the licence section's open state, "true" or "false".
// The toolkit does not save tree-node state from run to run, so the state
// lives beside the other settings.
inline constexpr std::string_view kLicensesOpenKey = "about_licenses_open";

// The version and the maker's address, as the build sets them.
std::string_view version();
std::string_view homepage();

// Draws the window and, when the user asked it to close, stores false into
// `show_about` once the contents are drawn, so the next frame of the main
// window no longer requests it. `licenses_open` is the licence section's
// open state; `licenses` the text shown in it.
void about_viewport_ui(std::atomic<bool>& show_about, std::atomic<bool>& licenses_open,
                       std::string_view licenses);

// The parts, top to bottom; each draws at the current cursor.
void about_panel_ui(std::atomic<bool>& licenses_open, std::string_view licenses);
void about_info_ui();
void third_party_licenses_ui(std::string_view licenses);
void licenses_label_ui(std::string_view licenses);

// What the toolkit keeps of the About window beyond a frame: its callback
// holds references of its own, never the application object.
struct AboutWindow {
  std::shared_ptr<std::atomic<bool>> show_about;
  std::shared_ptr<std::atomic<bool>> licenses_open = std::make_shared<std::atomic<bool>>(false);
  std::string_view licenses;  // static text built into the program

  void operator()() const { about_viewport_ui(*show_about, *licenses_open, licenses); }
};

// The licence section's open state in the store, and back.
void save_licenses_open(platform::store::Storage& storage, bool open);
bool stored_licenses_open(const platform::store::Storage* storage);

}  // namespace varnel::app
