#pragma once
// ALSA configurations of a test's own. Nothing of the machine's is read: not
// alsa.conf, whose hooks load /etc/alsa/conf.d (where pipewire-alsa makes
// "default" PipeWire's PCM) and a user's .asoundrc after everything else,
// so that the devices a test means are the ones it sees on every machine.
// Types that are not ALSA's own (pulse, pipewire) load from ALSA's plugin
// folder by their name.

#include <string>

namespace varnel::test {

// Writes `definitions`, after the settings that every test configuration
// shares, to `path`.
void write_alsa_config(const std::string& path, const std::string& definitions);

// The same, and points this process's ALSA_CONFIG_PATH at it; ALSA reads it
// anew at its next open or listing.
void use_alsa_config(const std::string& path, const std::string& definitions);

}  // namespace varnel::test
