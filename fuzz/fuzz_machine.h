// A whole program for a fuzz target: the real procedures over a fake PC (console model, a
// keyboard that answers every wait with Esc, a clock that only counts, no sound, DOS services
// in a temporary directory of its own, and an MPU-401 whose MIDI In plays the fuzz input).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/mpu401.h"
#include "platform/platform.h"
#include "shell/startup.h"
#include "talvo.h"
#include "ui/window.h"

namespace talvo::fuzz {

// Esc at every wait for a key; no key is ever "pressed" while the program polls, so nothing
// is cancelled and every wait ends by its time-out.
class EscKeyboard final : public Keyboard {
 public:
  std::uint8_t ReadKey() override {
    // A box that waits for some other key would wait for ever: between the Esc, a Y; and a
    // single input that waits for keys without end is a hang, reported as a crash.
    ++reads_;
    if (reads_ > 100000) std::abort();
    return reads_ % 3 == 0 ? 'Y' : 0x1B;
  }
  bool KeyPressed() override { return false; }
  void StartInput() { reads_ = 0; }

 private:
  long reads_ = 0;
};

// MIDI In plays the bytes once, one per poll; MIDI Out goes nowhere.
class BytesTransport final : public MidiTransport {
 public:
  void Play(std::span<const std::uint8_t> bytes) {
    bytes_ = bytes;
    next_ = 0;
  }
  void Send(std::uint8_t, std::int64_t) override {}
  std::optional<std::uint8_t> Receive(std::int64_t) override {
    if (next_ >= bytes_.size()) return std::nullopt;
    return bytes_[next_++];
  }
  std::string Describe() const override { return "fuzz input"; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// One directory per process, kept for the whole run (targets write their input into it).
// Never freed: the exit handler that removes it runs after static objects are gone.
inline const std::string& WorkDirectory() {
  static const std::string* dir = [] {
    auto* path = new std::string(
        (std::filesystem::temp_directory_path() / "talvo-fuzz-XXXXXX").string());
    if (!mkdtemp(path->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(WorkDirectory()); });
    return path;
  }();
  return *dir;
}

class Machine {
 public:
  Machine()
      : dos_(WorkDirectory(), [](const std::string& name) {
          return name == "TALVO_HOME" ? WorkDirectory() + "/home" : std::string();
        }),
        mpu_(clock_, transport_),
        platform_{console_, keyboard_, clock_, speaker_, dos_, mpu_, graphics_},
        talvo_(std::make_unique<Talvo>(platform_)) {
    DetectVideo(talvo_->ui);
    InitScreenStack(talvo_->ui);
    InitTables(*talvo_);
  }
  // Every target calls it first: the key count is per input.
  Talvo& T() {
    keyboard_.StartInput();
    return *talvo_;
  }
  BytesTransport& Midi() { return transport_; }
  Dos& GetDos() { return dos_; }

 private:
  Console console_;
  EscKeyboard keyboard_;
  FakeClock clock_;
  SilentSpeaker speaker_;
  Dos dos_;
  BytesTransport transport_;
  VirtualMpu401 mpu_;
  Graphics graphics_;
  Platform platform_;
  std::unique_ptr<Talvo> talvo_;
};

// Writes bytes to name in the work directory.
inline void WriteInput(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen((WorkDirectory() + "/" + name).c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace talvo::fuzz
