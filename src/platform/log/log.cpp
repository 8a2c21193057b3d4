/*
 * Keeps one process-wide registry of named spdlog loggers that all write to a single stderr sink,
 * each with a level taken from a comma-separated filter. configure stores the filter and colour
 * style, builds a new sink and re-points every existing logger at it. target creates a logger on
 * its first request, using the current sink and filter. level_for parses the filter text anew on
 * each call. All registry access holds the registry's mutex.
 */
#include "platform/log/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <cctype>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace varnel::platform::log {
namespace {

// filter and style stay stored so that a logger created by target after configure gets the same
// level rules and colours.
struct Registry {
  std::mutex mutex;
  std::string filter;
  ColorStyle style = ColorStyle::Auto;
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> sink;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  // Replaces the sink rather than changing it. Loggers made earlier keep the old sink until
  // configure reassigns them.
  void make_sink() {
    auto mode = style == ColorStyle::Always  ? spdlog::color_mode::always
                : style == ColorStyle::Never ? spdlog::color_mode::never
                                             : spdlog::color_mode::automatic;
    sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%dT%H:%M:%S.%fZ %^%-5l%$ %n] %v", spdlog::pattern_time_type::utc));
  }
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: loggers outlive static teardown
  return *r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only the input is lowered before comparing, because the table's names are already lowercase:
// "WARN" and "Warn" both match "warn". "error" maps to spdlog's err.
bool parse_level(std::string_view text, spdlog::level::level_enum& out) {
  static const std::pair<std::string_view, spdlog::level::level_enum> names[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},   {"off", spdlog::level::off}};
  for (auto& [name, level] : names) {
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      out = level;
      return true;
    }
  }
  return false;
}

// "varnel::audio" covers "varnel::audio" and "varnel::audio::stream".
bool covers(std::string_view prefix, std::string_view name) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  return name.size() == prefix.size() || name.substr(prefix.size(), 2) == "::";
}

}  // namespace

// best holds the length of the longest matching prefix so far. Example: filter "warn,
// varnel::audio=debug" for "varnel::audio::stream". The bare "warn" sets warn while best is 0. The
// prefix "varnel::audio" covers the name, so best becomes 13 and the level debug. A bare level
// appearing after a matching prefix is ignored. A later prefix of equal length overrides an
// earlier one because the test is >=. With nothing parsable the result stays err.
spdlog::level::level_enum level_for(std::string_view filter, std::string_view name) {
  auto level = spdlog::level::err;
  size_t best = 0;
  while (!filter.empty()) {
    size_t comma = filter.find(',');
    std::string_view entry = trim(filter.substr(0, comma));
    filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
    size_t eq = entry.find('=');
    spdlog::level::level_enum parsed;
    if (eq == std::string_view::npos) {
      if (best == 0 && parse_level(entry, parsed)) {
        level = parsed;
      }
      continue;
    }
    std::string_view prefix = trim(entry.substr(0, eq));
    if (prefix.empty() || !parse_level(trim(entry.substr(eq + 1)), parsed)) continue;
    if (covers(prefix, name) && prefix.size() >= best) {
      best = prefix.size();
      level = parsed;
    }
  }
  return level;
}

void configure(std::string_view filter, ColorStyle style) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.filter = std::string(filter);
  r.style = style;
  r.make_sink();
  // Existing loggers are updated in place, so references handed out by target stay valid.
  for (auto& [name, logger] : r.loggers) {
    logger->sinks().assign(1, r.sink);
    logger->set_level(level_for(r.filter, name));
  }
}

spdlog::logger& target(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(name); it != r.loggers.end()) return *it->second;
  // Covers target being called before any configure: the sink is then made with the default Auto
  // style.
  if (!r.sink) r.make_sink();
  auto logger = std::make_shared<spdlog::logger>(std::string(name), r.sink);
  logger->set_level(level_for(r.filter, name));
  // Flushing at trace level flushes after every record written.
  logger->flush_on(spdlog::level::trace);
  // The reference is taken before the shared_ptr is moved into the map. The map keeps the logger
  // alive, and the registry is never destroyed.
  auto& ref = *logger;
  r.loggers.emplace(std::string(name), std::move(logger));
  return ref;
}

}  // namespace varnel::platform::log
