// The test rig: the program (or any one of its procedures) runs headless on its own thread over
// a fake PC — console model, scripted keyboard, fake clock, recording speaker, DOS services in
// temporary directories, and MIDI ports (absent unless a test supplies them). A test hands it
// keys and reads back screen rows, attributes, tones and files. The screen is printed when a
// test fails.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mpu401.h"
#include "platform/platform.h"
#include "talvo.h"

namespace talvo::rig {

// Key strings for Press(): extended keys are 0 followed by the scan code.
inline std::string Ext(std::uint8_t scanCode) { return std::string(1, '\0') + char(scanCode); }
inline const std::string F1 = Ext(0x3B), F2 = Ext(0x3C), F3 = Ext(0x3D), F4 = Ext(0x3E),
                         F5 = Ext(0x3F), F6 = Ext(0x40), F7 = Ext(0x41), F8 = Ext(0x42),
                         F9 = Ext(0x43), F10 = Ext(0x44), Home = Ext(0x47), Up = Ext(0x48),
                         PgUp = Ext(0x49), Left = Ext(0x4B), Right = Ext(0x4D), End = Ext(0x4F),
                         Down = Ext(0x50), PgDn = Ext(0x51);
inline const std::string Enter = "\r", Esc = "\x1B", Backspace = "\b", CtrlU = "\x15";

// Thrown out of ReadKey when the rig ends a program that still waits for keys.
struct Shutdown {};

class ScriptedKeyboard final : public Keyboard {
 public:
  std::uint8_t ReadKey() override;
  bool KeyPressed() override;
  // Waits, as ReadKey does, until a key comes or the test lets the fake clock pass the time.
  bool WaitForKey(Clock& clock, std::int64_t untilMicros) override;
  void Push(const std::string& keys);
  // Keys the user types at a moment of the fake clock, while the program is busy (a transfer
  // that looks at the keyboard now and then). A program that waits for a key meanwhile gets
  // them at once, as if it had waited until then.
  void PushAt(std::int64_t micros, const std::string& keys);
  // A paste of text (CP437), as the terminal's keyboard hands one out: kept for a reader
  // that takes pastes, dropped whole for any other.
  void PushPaste(const std::string& text);
  void Close();

  Clock* clock = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::uint8_t> queue;
  std::deque<std::pair<std::int64_t, std::uint8_t>> timed;
  std::deque<std::string> pastes;  // the text of each paste marker in the queue
  bool waiting = false;
  bool closed = false;

 private:
  void SettlePaste();
};

struct Tone {
  unsigned hz;
  std::int64_t ms;
  bool operator==(const Tone&) const = default;
};

class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
  void Sound(unsigned hz) override;
  void NoSound() override;
  std::vector<Tone> tones;

 private:
  Clock& clock_;
  unsigned hz_ = 0;
  std::int64_t start_ = 0;
};

struct Options {
  std::vector<std::string> args;  // the command line after the program name
  std::uint8_t biosVideoMode = 3;
  // Supplies the MIDI ports; when empty, a simulated Matrix-1000 behind a virtual MPU-401
  // (or no interface at all, ports reading FFh, with noInterface).
  std::function<std::unique_ptr<IoPorts>(Clock&)> ports;
  bool noInterface = false;
  AdapterKind adapter = AdapterKind::kVga;  // the graphics adapter
};

class Rig {
 public:
  explicit Rig(Options options = {});
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Starts the whole program (start-up, main loop) and returns when it first waits for a key.
  void Start();
  // Runs one procedure on the program thread instead, with the kit initialised as at start-up
  // (video detected, screen stack allocated).
  void Run(std::function<void(Talvo&)> procedure);
  // Hands the program keys and returns when it waits for the next one (or has ended).
  void Press(const std::string& keys);
  // The same for keys typed once `micros` of the fake clock have passed, while the program
  // is at work (see ScriptedKeyboard::PushAt).
  void PressAt(std::int64_t micros, const std::string& keys);
  // Lets `micros` of the fake clock pass while the program waits (for a key with a time
  // limit), and returns when it waits again.
  void Pass(std::int64_t micros);
  // Pastes text as a terminal in bracketed-paste mode would, and returns when the program
  // waits for the next key.
  void Paste(const std::string& text);
  bool Finished();
  int ExitCode() const { return exitCode_; }

  // The screen.
  std::string Row(int row) const;  // UTF-8 text of the 80 cells of row (1-based)
  std::string Text(int column, int row, int length) const;
  std::uint8_t Attr(int column, int row) const;
  std::string AttrRuns(int row) const;  // e.g. "1-80:60" or "1:06 2-79:07 80:06"
  std::string Screen() const;           // all 25 rows, for failure reports
  bool CursorVisible() const { return console_.CursorVisible(); }
  int CursorColumn() const { return console_.CursorColumn(); }
  int CursorRow() const { return console_.CursorRow(); }

  // Everything else the program touched.
  const std::vector<Tone>& Tones() const { return speaker_.tones; }
  void ClearTones() { speaker_.tones.clear(); }
  const std::filesystem::path& Dir() const { return dir_; }    // start directory
  const std::filesystem::path& Home() const { return home_; }  // $TALVO_HOME
  void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) const;
  // The fault switch of the program's DOS layer (see DosFaults).
  Dos& GetDos() { return *dos_; }
  Talvo& State() { return *talvo_; }
  Console& GetConsole() { return console_; }
  FakeClock& GetClock() { return clock_; }
  IoPorts& Ports() { return *ports_; }
  Graphics& GetGraphics() { return graphics_; }
  // Everything at the MIDI interface (commands and bytes, with times) when it is simulated.
  const WireRecorder& Wire() const;

 private:
  void Launch(std::function<void(Talvo&)> body);
  void WaitIdle();

  Options options_;
  std::filesystem::path root_, dir_, home_;
  Console console_;
  ScriptedKeyboard keyboard_;
  FakeClock clock_;
  RecordingSpeaker speaker_{clock_};
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<IoPorts> ports_;
  Graphics graphics_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Talvo> talvo_;
  std::thread thread_;
  bool finished_ = false;  // guarded by keyboard_.mutex
  int exitCode_ = -1;
};

}  // namespace talvo::rig
