#pragma once
// What the sound libraries under the ALSA layer would print on standard
// error goes into our log instead, under varnel::audio at debug level: a
// machine without a sound card or sound server makes them complain at every
// probe, and none of it is the user's concern (the layer's results say what
// failed).

namespace varnel::platform::audio_device {

// Installs ALSA's error handler; once per process, later calls cost nothing.
void route_alsa_messages();

// Installs libjack's error and info functions when libjack is on the system,
// before a PCM of type "jack" is opened: libjack prints on its own when no
// JACK server runs, past ALSA's handler. Once per process.
void route_jack_messages();

}  // namespace varnel::platform::audio_device
