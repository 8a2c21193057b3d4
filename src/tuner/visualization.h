#pragma once
// The view chosen under the tuner display. The tuner keeps it (it decides
// which analysis extras are wanted); the window shows and saves it.

#include <array>
#include <optional>
#include <string_view>

namespace varnel::tuner {

enum class Visualization { None, XY, Scope, Analysis };

inline constexpr std::array<Visualization, 4> kVisualizations = {
    Visualization::None, Visualization::XY, Visualization::Scope, Visualization::Analysis};

// The text the view choice shows.
constexpr std::string_view display_name(Visualization v) {
  switch (v) {
    case Visualization::None: return "None";
    case Visualization::XY: return "XY Scope";
    case Visualization::Scope: return "Scope";
    case Visualization::Analysis: return "Analysis";
  }
  return "None";
}

// The bare name the saved record uses.
constexpr std::string_view variant_name(Visualization v) {
  switch (v) {
    case Visualization::None: return "None";
    case Visualization::XY: return "XY";
    case Visualization::Scope: return "Scope";
    case Visualization::Analysis: return "Analysis";
  }
  return "None";
}

constexpr std::optional<Visualization> visualization_from_variant_name(std::string_view name) {
  for (Visualization v : kVisualizations) {
    if (variant_name(v) == name) return v;
  }
  return std::nullopt;
}

}  // namespace varnel::tuner
