/*
 * Runs the program on a second thread and keeps it in step with the test through the keyboard's
 * mutex and condition variable. A test call changes the queue or the clock, clears `waiting`,
 * notifies, and blocks in WaitIdle until the program has used up its keys and waits again, or has
 * ended. Between such calls the program thread stands still, which is what lets a test read the
 * console, tones and library state without a lock. Closing the keyboard turns the next wait into a
 * Shutdown exception that unwinds the program.
 */
#include "rig/rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

#include "platform/cp437.h"
#include "shell/startup.h"
#include "sim/simulated_interface.h"
#include "ui/window.h"

namespace talvo::rig {

namespace {
// A program that does not come back to the keyboard within this much real time hangs.
constexpr auto kHangLimit = std::chrono::seconds(20);
}  // namespace

namespace {
// Moves the timed keys that are due (all of them when `all`) into the queue.
void TakeDue(ScriptedKeyboard& k, bool all) {
  // With no clock set every timed key counts as due. The scan stops at the first key still in the
  // future, so entries have to be pushed in time order.
  while (!k.timed.empty() && (all || !k.clock || k.timed.front().first <= k.clock->NowMicros())) {
    k.queue.push_back(k.timed.front().second);
    k.timed.pop_front();
  }
}
}  // namespace

// A paste marker at the front of the queue: kept for a reader that takes pastes, else
// dropped with its text. Called with the mutex held.
void ScriptedKeyboard::SettlePaste() {
  // An accepted paste leaves its marker queued, and the reader gets 0 and then scan::Pasted like
  // any extended key. A refused one loses both codes, and the loop goes on to a marker right
  // behind it.
  while (queue.size() >= 2 && queue[0] == 0 && queue[1] == scan::Pasted && !pastes.empty()) {
    std::string text = std::move(pastes.front());
    pastes.pop_front();
    if (OfferPaste(std::move(text))) return;
    queue.pop_front();
    queue.pop_front();
  }
}

std::uint8_t ScriptedKeyboard::ReadKey() {
  std::unique_lock lock(mutex);
  // A program that blocks here would never see the fake clock move by itself, so timed keys are
  // handed over whatever their time.
  if (queue.empty()) TakeDue(*this, true);
  SettlePaste();
  while (queue.empty()) {
    // Tested only with the queue empty, and again after each wake-up, so Close can end a program
    // that is already waiting.
    if (closed) throw Shutdown{};
    waiting = true;
    changed.notify_all();
    changed.wait(lock);
    SettlePaste();
  }
  waiting = false;
  std::uint8_t code = queue.front();
  queue.pop_front();
  return code;
}

bool ScriptedKeyboard::KeyPressed() {
  std::lock_guard lock(mutex);
  TakeDue(*this, false);
  SettlePaste();
  return !queue.empty();
}

bool ScriptedKeyboard::WaitForKey(Clock& waitClock, std::int64_t untilMicros) {
  std::unique_lock lock(mutex);
  for (;;) {
    // Timed keys come at once, as they do for ReadKey.
    if (queue.empty()) TakeDue(*this, true);
    // A key wins over the deadline: it is reported even when the time has already run out.
    if (!queue.empty()) return true;
    if (closed) throw Shutdown{};
    if (waitClock.NowMicros() >= untilMicros) return false;
    waiting = true;
    changed.notify_all();
    changed.wait(lock);
  }
}

void ScriptedKeyboard::PushPaste(const std::string& text) {
  std::lock_guard lock(mutex);
  pastes.push_back(text);
  queue.push_back(0);
  queue.push_back(scan::Pasted);
  waiting = false;
  changed.notify_all();
}

void ScriptedKeyboard::PushAt(std::int64_t micros, const std::string& keys) {
  std::lock_guard lock(mutex);
  // Nobody is notified: the keys lie in `timed` until the program next looks at the keyboard.
  for (char c : keys) timed.emplace_back(micros, static_cast<std::uint8_t>(c));
}

void ScriptedKeyboard::Push(const std::string& keys) {
  std::lock_guard lock(mutex);
  for (char c : keys) queue.push_back(static_cast<std::uint8_t>(c));
  waiting = false;
  changed.notify_all();
}

void ScriptedKeyboard::Close() {
  std::lock_guard lock(mutex);
  closed = true;
  // Unread and timed keys go too, otherwise ReadKey would still deliver them before it came to
  // throw Shutdown.
  queue.clear();
  timed.clear();
  changed.notify_all();
}

void RecordingSpeaker::Sound(unsigned hz) {
  // A tone that follows another without a pause is recorded as two: the first is closed at this
  // moment of the fake clock.
  if (hz_ != 0) NoSound();
  hz_ = hz;
  start_ = clock_.NowMicros();
}

void RecordingSpeaker::NoSound() {
  if (hz_ == 0) return;
  // Whole milliseconds, rounded down: 5999 microseconds are recorded as 5.
  tones.push_back(Tone{hz_, (clock_.NowMicros() - start_) / 1000});
  hz_ = 0;
}

Rig::Rig(Options options) : options_(std::move(options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvo-rig-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  dir_ = root_ / "start";
  home_ = root_ / "home";
  std::filesystem::create_directories(dir_);
  std::map<std::string, std::string> env = {{"TALVO_HOME", home_.string()},
                                            {"HOME", (root_ / "user").string()}};
  // The program's environment is this map alone; any other name reads as an empty string, whatever
  // the machine running the test has set.
  dos_ = std::make_unique<Dos>(dir_.string(), [env](const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  });
  if (options_.ports)
    ports_ = options_.ports(clock_);
  else if (options_.noInterface)
    ports_ = std::make_unique<AbsentPorts>();
  else
    ports_ = std::make_unique<sim::SimulatedInterface>(clock_, sim::Model::Matrix1000);
  keyboard_.clock = &clock_;
  console_.SetTextMode(options_.biosVideoMode);
  graphics_ = Graphics(options_.adapter);
  platform_ = std::make_unique<Platform>(
      Platform{console_, keyboard_, clock_, speaker_, *dos_, *ports_, graphics_});
  // Null when the ports do not also implement MidiConnection.
  platform_->midi = dynamic_cast<MidiConnection*>(ports_.get());
  talvo_ = std::make_unique<Talvo>(*platform_);
}

Rig::~Rig() {
  if (::testing::Test::HasFailure()) std::cerr << "Screen:\n" << Screen();
  // The order matters: closing wakes a waiting program, the join lets it unwind, and only then may
  // the state it used and its directories go.
  keyboard_.Close();
  if (thread_.joinable()) thread_.join();
  talvo_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void Rig::Launch(std::function<void(Talvo&)> body) {
  if (thread_.joinable()) {
    // One program at a time: the previous one must have ended.
    if (!Finished()) throw std::logic_error("the rig's program is still running");
    thread_.join();
    std::lock_guard lock(keyboard_.mutex);
    // Left true from the previous program, this would make WaitIdle return before the new one had
    // begun.
    finished_ = false;
  }
  thread_ = std::thread([this, body = std::move(body)] {
    // Shutdown is the normal end of a program cut short. Any other exception would leave the
    // thread and terminate the test process.
    try {
      body(*talvo_);
    } catch (const Shutdown&) {
    }
    std::lock_guard lock(keyboard_.mutex);
    finished_ = true;
    keyboard_.changed.notify_all();
  });
  WaitIdle();
}

void Rig::Start() {
  // The exit code stays -1 while the program runs, and also when Shutdown ends it, since the
  // assignment is then never reached.
  Launch([this](Talvo& t) { exitCode_ = RunTalvo(t, options_.args); });
}

void Rig::Run(std::function<void(Talvo&)> procedure) {
  Launch([procedure = std::move(procedure)](Talvo& t) {
    DetectVideo(t.ui);
    InitScreenStack(t.ui);
    procedure(t);
  });
}

void Rig::WaitIdle() {
  std::unique_lock lock(keyboard_.mutex);
  // Both halves are needed: `waiting` alone could be seen while keys are still queued, and an
  // empty queue alone while the last key is still being worked on.
  bool idle = keyboard_.changed.wait_for(lock, kHangLimit, [this] {
    return finished_ || (keyboard_.waiting && keyboard_.queue.empty());
  });
  if (!idle) {
    std::cerr << "The program did not come back to the keyboard. Screen:\n" << Screen();
    std::abort();  // a hung program thread cannot be joined
  }
}

void Rig::Press(const std::string& keys) {
  keyboard_.Push(keys);
  WaitIdle();
}

void Rig::Paste(const std::string& text) {
  keyboard_.PushPaste(text);
  WaitIdle();
}

void Rig::PressAt(std::int64_t micros, const std::string& keys) {
  keyboard_.PushAt(micros, keys);
}

void Rig::Pass(std::int64_t micros) {
  {
    // Moving the clock under the mutex keeps WaitForKey from checking the old time and then
    // missing the notification.
    std::lock_guard lock(keyboard_.mutex);
    clock_.SleepMicros(micros);
    // No key is queued here, so with the flag still set WaitIdle would return before the program
    // had noticed the new time.
    keyboard_.waiting = false;
    keyboard_.changed.notify_all();
  }
  WaitIdle();
}

const WireRecorder& Rig::Wire() const {
  static const WireRecorder kNothing;
  auto* simulated = dynamic_cast<const sim::SimulatedInterface*>(ports_.get());
  return simulated ? simulated->wire : kNothing;
}

bool Rig::Finished() {
  std::lock_guard lock(keyboard_.mutex);
  return finished_;
}

std::string Rig::Text(int column, int row, int length) const {
  std::string cells;
  // Cells past the right edge are left out, so the text can be shorter than asked for. Its byte
  // count can also exceed its cell count, as it is UTF-8.
  for (int c = column; c < column + length && c <= kScreenColumns; ++c)
    cells += static_cast<char>(console_.CharAt(c, row));
  return Cp437ToUtf8(cells);
}

std::string Rig::Row(int row) const { return Text(1, row, kScreenColumns); }

std::uint8_t Rig::Attr(int column, int row) const { return console_.AttrAt(column, row); }

std::string Rig::AttrRuns(int row) const {
  std::string out;
  int start = 1;
  // One step past the last column closes the final run; the test on `c` comes first so that column
  // is never read.
  for (int c = 2; c <= kScreenColumns + 1; ++c) {
    if (c <= kScreenColumns && Attr(c, row) == Attr(start, row)) continue;
    char buf[32];
    if (start == c - 1)
      std::snprintf(buf, sizeof buf, "%d:%02X", start, Attr(start, row));
    else
      std::snprintf(buf, sizeof buf, "%d-%d:%02X", start, c - 1, Attr(start, row));
    if (!out.empty()) out += ' ';
    out += buf;
    start = c;
  }
  return out;
}

std::string Rig::Screen() const {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label + Row(row) + "|\n";
  }
  return out;
}

void Rig::WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path full = path.is_absolute() ? path : dir_ / path;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> Rig::ReadFile(const std::filesystem::path& path) const {
  std::filesystem::path full = path.is_absolute() ? path : dir_ / path;
  std::ifstream in(full, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace talvo::rig
