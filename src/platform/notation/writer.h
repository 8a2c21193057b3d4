#pragma once
// Prints a value tree in the notation's compact form: no blanks, no line
// breaks, fields and elements separated by ",".

#include <string>
#include <string_view>

#include "platform/notation/value.h"

namespace varnel::platform::notation {

std::string write(const Value& value);

// The fewest decimal digits that read back to the same float, positional
// (no exponent), ".0" after a whole number; "NaN", "inf", "-inf".
std::string format_f32(float value);

// `text` in double quotes with the notation's escapes: \\ \" \' \0 \t \n \r
// as backslash escapes, characters that cannot be printed or that combine
// with the one before them as \u{hex}, everything else unchanged.
void append_quoted(std::string& out, std::string_view text);

}  // namespace varnel::platform::notation
