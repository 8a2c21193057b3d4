#pragma once
// Log records go to standard error, one line each with time, level and
// target. Targets are module paths ("varnel::pipeline"); the level filter is
// per target, and an entry for a module path covers every target below it.

#include <spdlog/spdlog.h>

#include <string_view>

namespace varnel::platform::log {

enum class ColorStyle { Auto, Always, Never };

// `filter`: comma-separated entries, each "level" (the default for every
// target) or "target=level"; levels trace, debug, info, warn, error, off.
// The longest matching target entry wins. Without any entry only errors are
// written. Unknown entries are ignored. Reconfigures existing targets too.
void configure(std::string_view filter, ColorStyle style);

// The logger of a target, made on first use and kept.
spdlog::logger& target(std::string_view name);

// The level a filter gives a target (exposed for tests).
spdlog::level::level_enum level_for(std::string_view filter, std::string_view target);

}  // namespace varnel::platform::log
