#pragma once
// The dark look on ImGui's style, and the registry of resource loaders.

#include <imgui.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gui/widgets/image.h"

namespace varnel::platform::gui {

// Colours of the look that ImGui's style has no slot for.
struct ThemeColors {
  static constexpr ImU32 warning = IM_COL32(255, 143, 0, 255);
  static constexpr ImU32 error = IM_COL32(255, 0, 0, 255);
  static constexpr ImU32 hyperlink = IM_COL32(90, 170, 255, 255);
  static constexpr ImU32 faint_bg = IM_COL32(5, 5, 5, 0);  // additive
  static constexpr ImU32 code_bg = IM_COL32(64, 64, 64, 255);
  static constexpr ImU32 noninteractive_text = IM_COL32(140, 140, 140, 255);
  static constexpr ImU32 noninteractive_stroke = IM_COL32(60, 60, 60, 255);
  static constexpr ImU32 panel_fill = IM_COL32(27, 27, 27, 255);
  // Selected entries and toggles: the fill inside a 1-point outline.
  static constexpr ImU32 selection_fill = IM_COL32(0, 92, 128, 255);
  static constexpr ImU32 selection_outline = IM_COL32(192, 222, 255, 255);
};

// An interactive widget's look in one state, for widgets that draw their own
// frame: ImGui's style keeps only a fill per state.
struct WidgetLook {
  ImU32 fill;
  ImU32 stroke;     // a 1-point outline; none when transparent
  ImU32 text;
  float rounding;   // corner radius
  float expansion;  // the frame grows by this on every side
};
inline constexpr WidgetLook kWidgetAtRest{IM_COL32(60, 60, 60, 255), IM_COL32(0, 0, 0, 0),
                                          IM_COL32(180, 180, 180, 255), 2.0f, 0.0f};
inline constexpr WidgetLook kWidgetHovered{IM_COL32(70, 70, 70, 255), IM_COL32(150, 150, 150, 255),
                                           IM_COL32(240, 240, 240, 255), 3.0f, 1.0f};
inline constexpr WidgetLook kWidgetPressed{IM_COL32(55, 55, 55, 255), IM_COL32(255, 255, 255, 255),
                                           IM_COL32(255, 255, 255, 255), 3.0f, 1.0f};

// Text sizes of the look, in points.
inline constexpr float kBodyTextSize = 14.0f;
inline constexpr float kHeadingTextSize = 20.0f;

enum class ThemePreference { Dark, Light };

// Sets `style` to the dark look (every other setting keeps ImGui's defaults).
void apply_dark_style(ImGuiStyle& style);
// Whether the look in force is dark; set with set_theme_preference.
void set_theme_preference(ThemePreference pref);
bool dark_mode();
// ImGui 1.86 labels are never selectable; kept so the call site says so.
inline constexpr bool kLabelsSelectable = false;

// Decodes images for image widgets and caches them by uri.
class ImageLoader {
 public:
  static constexpr const char* kId = "varnel::platform::gui::png_image_loader";
  // Decoded once per uri; an error is cached too.
  const Result<Image>& load(const std::string& uri, std::span<const unsigned char> bytes);
  size_t cached() const { return cache_.size(); }

 private:
  std::map<std::string, Result<Image>> cache_;
};

// Loaders installed in a GUI context, by kind, each with its id.
class Loaders {
 public:
  enum class Kind { Bytes, Image, Texture };
  // Ids compare as whole texts, across all three kinds.
  bool is_installed(const std::string& id) const;
  void install(Kind kind, const std::string& id);
  // Installs the image-decoding loader (once).
  void install_image_loader();
  ImageLoader* image_loader() { return image_.get(); }

 private:
  std::vector<std::pair<Kind, std::string>> ids_;
  std::unique_ptr<ImageLoader> image_;
};

}  // namespace varnel::platform::gui
