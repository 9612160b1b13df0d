// The ALSA speaker without a sound card: ALSA's "null" and "file" devices stand in for one,
// chosen through $TALVO_AUDIO_DEVICE.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/speaker.h"

namespace talvo {
namespace {

// Sets the device for the speakers made while it lives; never the real one in a test.
class AudioDevice {
 public:
  explicit AudioDevice(const std::string& name) {
    if (const char* old = getenv("TALVO_AUDIO_DEVICE")) old_ = old;
    setenv("TALVO_AUDIO_DEVICE", name.c_str(), 1);
  }
  ~AudioDevice() {
    if (old_) setenv("TALVO_AUDIO_DEVICE", old_->c_str(), 1);
    else unsetenv("TALVO_AUDIO_DEVICE");
  }

 private:
  std::optional<std::string> old_;
};

bool IsSilent(Speaker& speaker) { return dynamic_cast<SilentSpeaker*>(&speaker) != nullptr; }

std::uintmax_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

// Waits until the audio thread has written at least bytes to path. The limit only keeps a
// broken thread from hanging the suite; nothing here measures time.
bool WaitForSize(const std::string& path, std::uintmax_t bytes) {
  for (int i = 0; i < 60000; ++i) {
    if (SizeOf(path) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(AlsaSpeaker, MissingDeviceGivesASilentSpeaker) {
  AudioDevice device("talvo_no_such_device");
  auto speaker = MakeAlsaSpeaker();
  ASSERT_NE(speaker, nullptr);
  EXPECT_TRUE(IsSilent(*speaker));
  speaker->Sound(1000);
  speaker->NoSound();
}

TEST(AlsaSpeaker, PlaysAndStopsOnADeviceWithoutHardware) {
  AudioDevice device("null");
  auto speaker = MakeAlsaSpeaker();
  ASSERT_NE(speaker, nullptr);
  if (IsSilent(*speaker)) GTEST_SKIP() << "this ALSA installation has no \"null\" device";
  // Every state the thread can be in when the speaker goes: sounding, silent, never used.
  speaker->Sound(440);
  speaker->Sound(30000);  // above what 48 kHz can carry: silence, not noise
  speaker->NoSound();
  speaker->Sound(0);
  speaker->Sound(9900);
  speaker.reset();
  MakeAlsaSpeaker().reset();
  auto quiet = MakeAlsaSpeaker();
  quiet->Sound(1000);
  quiet->NoSound();
}

TEST(AlsaSpeaker, WritesASquareWaveOfTheRequestedFrequency) {
  char dir[] = "/tmp/talvo-speaker-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string raw = std::string(dir) + "/tone.raw";
  struct Cleanup {
    std::string dir, raw;
    ~Cleanup() {
      unlink(raw.c_str());
      rmdir(dir.c_str());
    }
  } cleanup{dir, raw};
  {
    AudioDevice device("file:FILE=" + raw + ",FORMAT=raw");
    auto speaker = MakeAlsaSpeaker();
    if (IsSilent(*speaker)) GTEST_SKIP() << "this ALSA installation has no \"file\" device";
    constexpr std::uintmax_t kSecond = 48000 * 2;  // mono, 16 bits
    speaker->Sound(1000);
    ASSERT_TRUE(WaitForSize(raw, kSecond));
    speaker->Sound(2000);
    const auto atChange = SizeOf(raw);
    ASSERT_TRUE(WaitForSize(raw, atChange + kSecond));
    speaker->NoSound();
    const auto atSilence = SizeOf(raw);
    ASSERT_TRUE(WaitForSize(raw, atSilence + kSecond / 8));
  }
  std::ifstream in(raw, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  ASSERT_GE(samples.size(), 48000u * 2);

  // The first second is 1000 Hz at 48 kHz: 24 samples up, 24 down, from the first sample.
  for (std::size_t i = 0; i < 48000; ++i) {
    const bool up = (i / 24) % 2 == 0;
    ASSERT_EQ(samples[i] > 0, up) << "sample " << i;
    ASSERT_NE(samples[i], 0) << "sample " << i;
    ASSERT_EQ(samples[i], up ? samples[0] : -samples[0]) << "sample " << i;
  }
  // Then half waves of 12 samples (2000 Hz) somewhere, and it ends in silence.
  std::size_t runs12 = 0, run = 1;
  for (std::size_t i = 48000 + 1; i < samples.size(); ++i) {
    if (samples[i] == samples[i - 1]) {
      ++run;
      continue;
    }
    if (run == 12 && samples[i - 1] != 0) ++runs12;
    run = 1;
  }
  EXPECT_GT(runs12, 1000u);
  ASSERT_GT(samples.size(), 6000u);
  for (std::size_t i = samples.size() - 6000; i < samples.size(); ++i)
    ASSERT_EQ(samples[i], 0) << "sample " << i << " of " << samples.size();
}

}  // namespace
}  // namespace talvo
