// The speaker as a square wave on an ALSA playback device. One audio thread owns the device:
// it is opened once and kept open, Sound and NoSound only set the frequency the thread plays,
// so the program's thread never waits on the sound card. After a quarter second of silence
// the thread stops the stream and sleeps until the next tone.
//
// The device is "default", or the ALSA name in $TALVO_AUDIO_DEVICE (tests use "null", which
// needs no sound card, and a name that does not exist to reach the silent fallback).
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/speaker.h"

namespace talvo {

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kLatencyMicros = 10000;  // what stays queued: the delay of a change of tone
constexpr std::int16_t kAmplitude = 6000;   // about -15 dB: a beep, not a blast
constexpr int kWaitMillis = 50;             // the longest the thread is deaf to a stop

// ALSA reports errors on stderr unless told otherwise; the terminal is the program's screen.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libasound is loaded when the speaker is first made, so a command that makes no sound (talvo
// info, convert, ...) starts without it; without it the speaker is silent.
struct AlsaCalls {
  decltype(&snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&snd_pcm_open) open;
  decltype(&snd_pcm_set_params) set_params;
  decltype(&snd_pcm_get_params) get_params;
  decltype(&snd_pcm_close) close;
  decltype(&snd_pcm_drop) drop;
  decltype(&snd_pcm_prepare) prepare;
  decltype(&snd_pcm_wait) wait;
  decltype(&snd_pcm_recover) recover;
  decltype(&snd_pcm_avail_update) avail_update;
  decltype(&snd_pcm_writei) writei;
};

const AlsaCalls* Alsa() {
  static const std::optional<AlsaCalls> calls = []() -> std::optional<AlsaCalls> {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    AlsaCalls c{};
    bool all = true;
    auto find = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      all = all && call != nullptr;
    };
    find(c.lib_error_set_handler, "snd_lib_error_set_handler");
    find(c.open, "snd_pcm_open");
    find(c.set_params, "snd_pcm_set_params");
    find(c.get_params, "snd_pcm_get_params");
    find(c.close, "snd_pcm_close");
    find(c.drop, "snd_pcm_drop");
    find(c.prepare, "snd_pcm_prepare");
    find(c.wait, "snd_pcm_wait");
    find(c.recover, "snd_pcm_recover");
    find(c.avail_update, "snd_pcm_avail_update");
    find(c.writei, "snd_pcm_writei");
    if (all) return c;
    return std::nullopt;
  }();
  return calls ? &*calls : nullptr;
}

class AlsaSpeaker final : public Speaker {
 public:
  AlsaSpeaker(const AlsaCalls& alsa, snd_pcm_t* pcm, snd_pcm_uframes_t period)
      : alsa_(&alsa), pcm_(pcm), period_(period) {
    // The audio thread takes no signals: they belong to the program's own thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  ~AlsaSpeaker() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    alsa_->drop(pcm_);
    alsa_->close(pcm_);
  }

  void Sound(unsigned hz) override { SetFrequency(hz); }
  void NoSound() override { SetFrequency(0); }

 private:
  void SetFrequency(unsigned hz) {
    {
      std::lock_guard lock(mutex_);
      hz_.store(hz);
    }
    wake_.notify_one();
  }

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  // Waits for a tone (or the stop) while the stream is stopped. False when stopping.
  bool WaitForTone() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stop_ || hz_.load() != 0; });
    return !stop_;
  }

  void Fill(std::int16_t* out, snd_pcm_uframes_t frames, unsigned hz) {
    // Above half the sample rate a square wave cannot be played; it is inaudible anyway.
    if (hz == 0 || hz >= kRate / 2) {
      std::fill(out, out + frames, std::int16_t{0});
      return;
    }
    // Integer steps, so that every half wave has the same length when the rate allows it.
    for (snd_pcm_uframes_t i = 0; i < frames; ++i) {
      out[i] = high_ ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
      edge_ += 2 * hz;
      if (edge_ >= kRate) {
        edge_ -= kRate;
        high_ = !high_;
      }
    }
  }

  void Run() {
    std::vector<std::int16_t> buffer(period_);
    bool running = false;  // the stream is prepared or playing
    snd_pcm_uframes_t silent = 0;
    for (;;) {
      if (!running) {
        if (!WaitForTone()) return;
        if (alsa_->prepare(pcm_) < 0) break;
        running = true;
        silent = 0;
      } else if (Stopping()) {
        return;
      }
      int ready = alsa_->wait(pcm_, kWaitMillis);
      if (ready < 0) {
        if (alsa_->recover(pcm_, ready, 1) < 0) break;
        continue;
      }
      snd_pcm_sframes_t avail = alsa_->avail_update(pcm_);
      if (avail < 0) {
        if (alsa_->recover(pcm_, static_cast<int>(avail), 1) < 0) break;
        continue;
      }
      auto frames = std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), period_);
      if (frames == 0) continue;
      unsigned hz = hz_.load();
      Fill(buffer.data(), frames, hz);
      snd_pcm_sframes_t written = alsa_->writei(pcm_, buffer.data(), frames);
      if (written == -EAGAIN) continue;
      if (written < 0) {
        if (alsa_->recover(pcm_, static_cast<int>(written), 1) < 0) break;
        continue;
      }
      silent = hz == 0 ? silent + static_cast<snd_pcm_uframes_t>(written) : 0;
      if (silent >= kRate / 4) {
        alsa_->drop(pcm_);
        running = false;
      }
    }
    // The device failed for good (unplugged): stay silent until destroyed.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stop_; });
  }

  const AlsaCalls* alsa_;
  snd_pcm_t* pcm_;
  snd_pcm_uframes_t period_;
  unsigned edge_ = 0;  // audio thread only: progress to the next edge, in 1/kRate steps
  bool high_ = true;
  std::atomic<unsigned> hz_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Speaker> MakeAlsaSpeaker() {
  const AlsaCalls* alsa = Alsa();
  if (!alsa) return std::make_unique<SilentSpeaker>();
  alsa->lib_error_set_handler(&QuietAlsa);
  const char* name = std::getenv("TALVO_AUDIO_DEVICE");
  if (name == nullptr || *name == '\0') name = "default";
  snd_pcm_t* pcm = nullptr;
  // Non-blocking: a busy device must not hold up start-up, and the audio thread paces
  // itself with snd_pcm_wait so that it always notices when it is to stop.
  if (alsa->open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return std::make_unique<SilentSpeaker>();
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (alsa->set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         kLatencyMicros) < 0 ||
      alsa->get_params(pcm, &buffer, &period) < 0 || period == 0) {
    alsa->close(pcm);
    return std::make_unique<SilentSpeaker>();
  }
  return std::make_unique<AlsaSpeaker>(*alsa, pcm, period);
}

}  // namespace talvo
