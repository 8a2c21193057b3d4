/*
 * Checks how the input list is built: the system list read against a set of test capture devices
 * installed from the build directory, the entry for a device that cannot be read, the names given
 * to file inputs, and how a file input is appended. Each entry carries a source, a name, an index
 * equal to its position and a channel count.
 */
#include <gtest/gtest.h>

#include "audio/enumerator/enumerator.h"
#include "platform/audio_device/audio_device.h"
#include "support/alsa_test_devices.h"

namespace en = varnel::audio::enumerator;

TEST(InputList, DefaultFirstThenEveryCapturingDeviceInTheSystemsOrder) {
  // The installed devices are what the system lists, so the list size can be checked against them.
  const auto& test_devices = varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  const auto list = en::enumerate_input_devices();
  // Every test device but the broken one, which offers nothing.
  ASSERT_EQ(list.size(), test_devices.devices().size());

  EXPECT_EQ(list[0].name, "Default");
  EXPECT_EQ(list[0].index, 0u);
  ASSERT_TRUE(std::holds_alternative<en::DeviceSource>(list[0].source));
  const auto def = std::get<en::DeviceSource>(list[0].source);
  EXPECT_TRUE(def.is_default);
  // The default device is listed first and reports the channels of the test device it points at.
  EXPECT_EQ(list[0].channels, 2);  // default is varnel_s16 here

  // Only entries whose names begin with "Varnel" are compared, and in the order they were listed.
  std::vector<std::pair<std::string, uint16_t>> ours;
  for (size_t i = 1; i < list.size(); ++i) {
    // Each index matches the entry's place in the list.
    EXPECT_EQ(list[i].index, i);
    const auto d = std::get<en::DeviceSource>(list[i].source);
    EXPECT_FALSE(d.is_default);
    EXPECT_GT(list[i].channels, 0) << list[i].name;  // devices without input are skipped
    if (list[i].name.starts_with("Varnel")) ours.emplace_back(list[i].name, list[i].channels);
  }
  const std::vector<std::pair<std::string, uint16_t>> expected = {
      {"Varnel tone file (varnel_file)", 64},
      {"Varnel tone 96 kHz (varnel_96k)", 2},
      {"Varnel tone S16 (varnel_s16)", 2},
      {"Varnel tone 4 channels (varnel_4ch)", 4},
      {"Varnel tone U8 44.1 kHz (varnel_u8)", 1},
      {"Varnel tone lost after 20 periods (varnel_lost)", 1},
      {"Varnel tone stalling in every stop (varnel_stall)", 1},
  };
  EXPECT_EQ(ours, expected);
  // Prints the list to help when the expected devices differ.
  for (const auto& e : list) std::printf("%zu %s (%u channels)\n", e.index, e.name.c_str(), e.channels);
}

TEST(InputList, DeviceThatCannotBeReadIsUnknownWithNoChannels) {
  // 999999 is far beyond any device, so reading it fails and the source is kept as given.
  const auto entry = en::from_device(7, en::DeviceSource{999999, false});
  EXPECT_EQ(entry.name, "Unknown");
  EXPECT_EQ(entry.channels, 0);
  EXPECT_EQ(entry.index, 7u);
  EXPECT_EQ(entry.source, en::InputSource(en::DeviceSource{999999, false}));
}

TEST(InputList, FileEntryNames) {
  // The name is the last path component, ignoring trailing slashes and a trailing "."; a path
  // ending in "..", a bare "/" and empty text all give an empty name, and an invalid byte is
  // replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/tone.wav", "tone.wav"}, {"tone.wav", "tone.wav"}, {"dir/tone.wav/", "tone.wav"},
      {"dir/tone.wav//", "tone.wav"},   {"a/./b.wav", "b.wav"},   {"a/b/.", "b"},
      {"/", ""},                        {"..", ""},               {"a/..", ""},
      {".", ""},                        {"", ""},                 {"bad\xff.wav", "bad\xEF\xBF\xBD.wav"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(en::file_input_name(path), name) << path;
}

TEST(InputList, FileEntryIsAppendedWithOneChannelAndThePathUnchanged) {
  // Three entries with indices 0 to 2, so the new file entry gets index 3, one channel, the path
  // unchanged and its file name as the name.
  std::vector<en::InputDevice> list(3);
  for (size_t i = 0; i < 3; ++i) list[i].index = i;
  en::add_file_input(list, "/abs/path/tone.wav");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3], (en::InputDevice{en::FileSource{"/abs/path/tone.wav"}, "tone.wav", 3, 1}));
}
