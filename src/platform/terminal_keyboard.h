// The real terminal: raw mode and the alternate screen for as long as the program runs, the
// terminal restored on every way out (return, exit(), signals, crashes), the console
// presented whenever the program waits, and the keyboard read from it through the decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal.h"

namespace talvo {

struct TerminalOptions {
  int inputFd = 0, outputFd = 1;
  ColourDepth depth = ColourDepth::kAnsi16;
  bool mono = false;  // --mono or NO_COLOR; a console in video mode 7 is monochrome anyway
  // Called when the terminal's input has ended or failed for good (the user's terminal is
  // gone). Default: restore what can be restored and end the process with status 1.
  std::function<void()> onInputLost;
};

// Colour depth from TERM and COLORTERM, monochrome from NO_COLOR (set and not empty) or
// forceMono.
TerminalOptions TerminalOptionsFromEnvironment(bool forceMono);

class TerminalSession;

class TerminalKeyboard final : public Keyboard {
 public:
  explicit TerminalKeyboard(TerminalSession& session) : session_(session) {}
  // Presents the screen, then waits for input; a lone Esc arrives after its time-out.
  std::uint8_t ReadKey() override;
  // Never waits.
  bool KeyPressed() override;
  // Sleeps in the terminal's poll until input comes or the time is up.
  bool WaitForKey(Clock& clock, std::int64_t untilMicros) override;

 private:
  bool SettlePaste();
  TerminalSession& session_;
};

// One per process: the terminal is the process's, and so are the signal handlers.
class TerminalSession {
 public:
  TerminalSession(Console& console, Clock& clock, TerminalOptions options);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Takes the terminal: raw mode, alternate screen, hidden cursor, the restoring signal
  // handlers and the clock's wait hook. False, with the reason, when input or output is no
  // terminal (nothing is changed then).
  bool Open(std::string& error);
  // Gives the terminal back as it was found. Also done by the destructor.
  void Close();
  bool IsOpen() const { return open_; }

  // Brings the terminal up to date with the console in one write.
  void Present();

  // Work to keep when the program is asked to end (a hang-up, SIGTERM, SIGINT, SIGQUIT) or
  // its terminal's input is lost: run once, at the program's next wait (a wait for a key is
  // woken at once), before the terminal is restored and the signal ends the program. It must
  // not wait for keys. Without a hook those signals end the program at once, as do a second
  // request and one the program does not reach a wait for within a few seconds; those keep
  // what SetKeptWork holds, as a crash does.
  void SetEndingHook(std::function<void()> hook);
  // The work a crash keeps: on every signal that ends the program (its faults, and those it
  // does not expect) the handler writes what kept holds, after restoring the terminal; and
  // every way out that wrote or tried to write it says on stderr, once the terminal is
  // restored, where the work went or that it could not be kept. nullptr: nothing to keep.
  void SetKeptWork(PreparedFile* kept);
  // Called at each wait for a key, before the screen is presented: where the program brings
  // what a crash keeps up to date, its data being consistent there.
  void SetKeyWaitHook(std::function<void()> hook) { keyWaitHook_ = std::move(hook); }
  // Background work done while a wait for a key has no key: called after the screen is
  // presented, again and again while it returns true (more work left) and no key is waiting.
  // Each call must return within a few milliseconds, so that a key is never held.
  void SetIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }
  Keyboard& GetKeyboard() { return keyboard_; }
  const Terminal& GetTerminal() const { return terminal_; }
  // The tty's size as the window-size ioctl gave it at the start and at the last resize.
  const TtySize& GetTtySize() const { return ttySize_; }

  // Puts a picture over the screen, or (nullptr) takes it away and repaints every cell;
  // shown from the next Present on.
  void SetOverlay(ImageOverlay* overlay) { terminal_.SetOverlay(overlay); }

  // Asks the terminal what it can show and collects the answers until the device
  // attributes arrive or waitMs has passed. Keys typed meanwhile stay queued for the
  // program; answers never reach it as keys, and late ones are dropped at the next query.
  // Nothing is asked when the session is not open.
  TerminalCapabilities QueryCapabilities(int waitMs = kCapabilityWaitMs);

 private:
  friend class TerminalKeyboard;
  // Reads what input there is, waiting at most timeoutMs (-1: until something happens).
  void Pump(int timeoutMs);
  void ApplyResize();
  void RunEndingHook();
  // Ends the program as a noted request to end asks, after the hook; nothing when none.
  void CarryOutEndRequest();
  std::int64_t NowMs() { return clock_.NowMicros() / 1000; }

  Console& console_;
  Clock& clock_;
  TerminalOptions options_;
  Terminal terminal_;
  KeyDecoder decoder_;
  TerminalKeyboard keyboard_{*this};
  bool open_ = false;
  TtySize ttySize_;
  std::function<void()> endingHook_;
  std::function<void()> keyWaitHook_;
  std::function<bool()> idleHook_;
  PreparedFile* kept_ = nullptr;
  bool ending_ = false;  // the hook has run or runs now
};

}  // namespace talvo
