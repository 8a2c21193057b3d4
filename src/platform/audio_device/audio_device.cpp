// The platform-independent parts of the audio device layer: error texts and
// the debug forms of stream errors.

#include "platform/audio_device/audio_device.h"

#include <fmt/format.h>

namespace varnel::platform::audio_device {

Error backend_specific_error(std::string_view description) {
  return Error(fmt::format("A backend-specific error has occurred: {}", description));
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // The unsigned copy keeps bytes of 0x80 and above out of the control check, so they pass
    // through unescaped.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string StreamError::debug_text() const {
  // This kind carries no description, so none is printed.
  if (kind_ == Kind::DeviceNotAvailable) return "DeviceNotAvailable";
  // The doubled braces are fmt's literal braces around the quoted, escaped description.
  return fmt::format("BackendSpecific {{ err: BackendSpecificError {{ description: {} }} }}",
                     debug_quoted(description_));
}

}  // namespace varnel::platform::audio_device
