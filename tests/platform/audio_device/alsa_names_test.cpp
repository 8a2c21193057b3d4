/*
 * Checks the pure helpers behind ALSA device listing and stream errors. It covers how a PCM name
 * and its hint description become a readable device name, which hint directions count as capture,
 * how a default input configuration is picked from supported ranges, and how stream errors render
 * as debug text and as messages. Each test compares fixed inputs with exact expected strings or
 * values.
 */
#include <gtest/gtest.h>

#include "platform/audio_device/alsa_names.h"
#include "platform/audio_device/audio_device.h"

namespace ad = varnel::platform::audio_device;
using ad::SampleFormat;

TEST(AlsaNames, ReadableNameTakesTheFirstLineOfTheDescriptionAndThePcm) {
  // Only the description's first line is kept, followed by the PCM name in parentheses.
  EXPECT_EQ(ad::readable_name("hw:CARD=PCH,DEV=0",
                              "HDA Intel PCH, ALC257 Analog\nDirect hardware device without any conversions"),
            "HDA Intel PCH, ALC257 Analog (hw:CARD=PCH,DEV=0)");
  EXPECT_EQ(ad::readable_name("pulse", "PulseAudio Sound Server"), "PulseAudio Sound Server (pulse)");
  // An empty description leaves just the PCM name, with no parentheses.
  EXPECT_EQ(ad::readable_name("default", ""), "default");
}

TEST(AlsaNames, HintsWithoutDirectionOrWithInputCapture) {
  // An empty direction hint counts as offering capture, as does Input; Output does not.
  EXPECT_TRUE(ad::hint_offers_capture(""));
  EXPECT_TRUE(ad::hint_offers_capture("Input"));
  EXPECT_FALSE(ad::hint_offers_capture("Output"));
}

TEST(AlsaNames, DefaultConfigPrefersFloatStereoAnd48k) {
  auto cfg = [](uint16_t ch, uint32_t lo, uint32_t hi, SampleFormat f) {
    return ad::SupportedInputConfig{ch, lo, hi, ad::BufferSizeRange{64, 4096}, f};
  };
  struct Case {
    std::vector<ad::SupportedInputConfig> configs;
    ad::DefaultInputConfig expected;
  };
  // Traced from the rows: F32 beats I16 and two channels beat four; 48000 is taken when the range
  // holds it, else the only rate offered; among I16 only, four channels beat one.
  const Case cases[] = {
      {{cfg(1, 8000, 192000, SampleFormat::I16), cfg(2, 8000, 192000, SampleFormat::F32),
        cfg(4, 8000, 192000, SampleFormat::F32)},
       {2, 48000, ad::BufferSizeRange{64, 4096}, SampleFormat::F32}},
      {{cfg(1, 44100, 44100, SampleFormat::U8)}, {1, 44100, ad::BufferSizeRange{64, 4096}, SampleFormat::U8}},
      {{cfg(2, 96000, 96000, SampleFormat::I32)}, {2, 96000, ad::BufferSizeRange{64, 4096}, SampleFormat::I32}},
      {{cfg(1, 8000, 96000, SampleFormat::I16), cfg(4, 8000, 96000, SampleFormat::I16)},
       {4, 48000, ad::BufferSizeRange{64, 4096}, SampleFormat::I16}},
  };
  for (const auto& c : cases) {
    auto got = ad::pick_default_config(c.configs);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected);
  }
  // An empty list yields no configuration.
  EXPECT_FALSE(ad::pick_default_config({}));
}

TEST(StreamErrorText, DebugFormsAndTheBackendText) {
  EXPECT_EQ(ad::StreamError::device_not_available().debug_text(), "DeviceNotAvailable");
  EXPECT_EQ(ad::StreamError::backend_specific("Broken pipe").debug_text(),
            "BackendSpecific { err: BackendSpecificError { description: \"Broken pipe\" } }");
  EXPECT_EQ(ad::StreamError::backend_specific("a \"q\" \\ \n\x01").debug_text(),
            "BackendSpecific { err: BackendSpecificError { description: \"a \\\"q\\\" \\\\ \\n\\u{1}\" } }");
  EXPECT_EQ(ad::backend_specific_error("No such device").message(),
            "A backend-specific error has occurred: No such device");
}
