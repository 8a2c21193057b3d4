#pragma once
// Reads one value of the notation (see value.h for its forms). Blanks, line
// breaks and comments may stand between any two tokens and around the
// value; anything else after it makes the reading fail.

#include <string_view>

#include "platform/error/error.h"
#include "platform/notation/value.h"

namespace varnel::platform::notation {

Result<Value> read(std::string_view text);

}  // namespace varnel::platform::notation
