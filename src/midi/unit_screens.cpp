// Backup, verify and restore of the whole unit from the editor (contract in
// midi/unit_screens.h). The transfers are those of the command line (midi/whole_unit.h); here
// are the wire over the editor's MIDI interface and the boxes around them.
#include "midi/unit_screens.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "midi/mpu_driver.h"
#include "midi/transfer.h"  // ReconnectMidi
#include "midi/whole_unit.h"
#include "platform/midi_transport.h"
#include "platform/mpu401.h"  // kMpuInputEmpty
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// The editor's interface in UART mode for as long as the command runs: raw bytes both ways,
// each sent as the interface takes it. A reset ends it, as every receive ends.
class EditorWire final : public UnitWire {
 public:
  explicit EditorWire(Talvo& t) : t_(t), editor_(t), c_(editor_.Context()) {
    ReconnectMidi(c_);
    MpuCommand(c_, kMpuUartMode);
    while (MpuPollData(c_)) {
    }
  }
  ~EditorWire() override { MpuEndReceive(c_, t_.Settings.MidiThru); }

  void Send(std::span<const std::uint8_t> message) override {
    for (std::uint8_t b : message) {
      MpuSendData(c_, b);
      if (c_.midi.MidiTimedOut) silent_ = true;
    }
    // An interface that takes bytes ahead of the wire lets them go when a card taking one
    // would have; then it holds up to two, the one on the wire and one behind it: the
    // message has left once both have gone out.
    if (!silent_)
      c_.ports.AwaitTaken(c_.clock.NowMicros() +
                          static_cast<std::int64_t>(c_.midi.PollLimit) * kPollMicros);
    c_.clock.SleepMicros(2 * kMidiByteMicros);
  }
  std::optional<std::uint8_t> Receive() override { return MpuPollData(c_); }
  std::string LostBecause() override {
    if (silent_) return "the MIDI interface does not answer";
    if (c_.connection && c_.connection->PortGone()) return "the MIDI port has gone";
    return {};
  }
  bool StopAsked() override {
    if (!stop_ && c_.feedback.EscTyped()) stop_ = true;
    return stop_;
  }
  std::int64_t NowMicros() override { return c_.clock.NowMicros(); }
  void SleepMicros(std::int64_t micros) override { c_.clock.SleepMicros(micros); }
  void WaitForInput(std::int64_t untilMicros) override {
    if (!c_.ports.Await(kMpuInputEmpty, untilMicros)) c_.clock.SleepMicros(1000);
  }

 private:
  Talvo& t_;
  EditorMidi editor_;
  MidiContext& c_;
  bool silent_ = false;
  bool stop_ = false;
};

// The progress box while a command runs, and what it gathers for the report after it.
class EditorFront final : public UnitFront {
 public:
  explicit EditorFront(Talvo& t) : t_(t) {}
  ~EditorFront() override { CloseBox(); }

  // The progress box, shown while the transfer runs.
  void OpenBox(const char* title) {
    Ui& ui = t_.ui;
    OpenWindow(ui, 15, 9, 65, 15, ui.Colour(kPromptAttr), true);
    open_ = true;
    ui.con().TextAttr = ui.Colour(kPromptAttr);
    WriteAt(ui, 3, 1, title);
    WriteAt(ui, 3, 5, "Esc stops after the dump under way");
    t_.p.clock.Delay(0);
  }
  void CloseBox() {
    if (open_) CloseWindow(t_.ui);
    open_ = false;
  }

  void Note(const std::string& text) override { notes.push_back(text); }
  void Listed(const std::string& line) override { listed.push_back(line); }
  void Progress(int bank, int patch, double secondsLeft) override {
    std::string line = "Bank " + std::to_string(bank) + "   Patch " + TwoDigits(patch) + " of 100";
    std::string left = secondsLeft >= 0
                           ? "About " + std::to_string(static_cast<int>(secondsLeft + 0.5)) +
                                 " s left"
                           : "";
    Ui& ui = t_.ui;
    ui.con().TextAttr = ui.Colour(kPromptAttr);
    WriteAt(ui, 3, 2, Padded(line));
    WriteAt(ui, 3, 3, Padded(left));
    t_.p.clock.Delay(0);  // shows the box: a transfer waits neither for a key nor a delay
  }
  bool WriteLibrary(const std::string& path, const BankImage& image) override {
    if (const auto fault = LibraryImageFault(image)) {
      notes.push_back("no library written: " + *fault);
      return false;
    }
    return Write(path, image.data(), image.size());
  }
  bool WriteMaster(const std::string& path, const BankImage& image) override {
    if (image[kMasterOffset] != kSysExStart) {
      notes.push_back("there is no master dump to write");
      return false;
    }
    return Write(path, image.data() + kMasterOffset, image.size() - kMasterOffset);
  }
  bool WriteStream(const std::string& path, const Bytes& bytes) override {
    return Write(path, bytes.data(), bytes.size());
  }

  std::vector<std::string> notes, listed;
  std::vector<std::string> written;  // the files, in the order written

 private:
  static std::string Padded(std::string s) {
    s.resize(45, ' ');
    return s;
  }
  bool Write(const std::string& path, const void* data, std::size_t size) {
    Dos& dos = t_.p.dos;
    dos.ForgetSystemError();
    const int code = dos.WriteFile(path, data, size);
    if (code != 0) {
      const int cause = dos.LastSystemError();
      notes.push_back("cannot write " + path + ": " +
                      (cause ? SystemErrorText(cause, true) : IoErrorText(code)));
      return false;
    }
    written.push_back(path);
    return true;
  }
  Talvo& t_;
  bool open_ = false;
};

// The closing report: the outcome, then the slots listed (as many as the box holds), then the
// notes; closed by a key.
void ShowReport(Talvo& t, const std::string& outcome, const EditorFront& front) {
  Ui& ui = t.ui;
  constexpr int kWidth = 72, kListRows = 10;
  std::vector<std::string> lines{outcome};
  const int listed = static_cast<int>(front.listed.size());
  for (int i = 0; i < listed && i < kListRows; ++i) lines.push_back("  " + front.listed[i]);
  if (listed > kListRows) lines.push_back("  ... and " + std::to_string(listed - kListRows) + " more");
  for (const std::string& n : front.notes) lines.push_back(n);
  if (lines.size() > 19) lines.resize(19);  // the box stays on the screen
  const int height = static_cast<int>(lines.size()) + 3;
  const int top = std::max(2, 13 - height / 2);
  OpenWindow(ui, 4, top, 4 + kWidth + 1, top + height, ui.Colour(kHelpAttr), true);
  ui.con().TextAttr = ui.Colour(kHelpAttr);
  for (std::size_t i = 0; i < lines.size(); ++i)
    WriteAt(ui, 2, static_cast<int>(i) + 1, FitLeft(lines[i], kWidth - 3));
  ui.con().GotoXY(2, static_cast<int>(lines.size()) + 2);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

// Asks one line in a box: the question, the default shown; Enter alone takes the default.
// False on Esc.
bool Ask(Talvo& t, const std::string& question, const std::string& shown, std::string& answer) {
  Ui& ui = t.ui;
  OpenWindow(ui, 5, 20, 75, 24, ui.Colour(kFileBoxAttr), true);
  ui.con().TextAttr = ui.Colour(kFileBoxAttr);
  WriteAt(ui, 2, 1, FitLeft(question + " [" + shown + "]", 66));
  WriteAt(ui, 2, 2, "> ");
  ui.con().Window(9, 22, 74, 22);
  ui.InputCancelled = false;
  const std::string typed = ReadFileName(ui);
  const bool cancelled = ui.InputCancelled;
  ui.InputCancelled = false;
  CloseWindow(ui);
  if (cancelled) return false;
  answer = typed.empty() ? shown : typed;
  return true;
}

// A typed name as a path: relative ones are taken from the library directory.
std::string InLibrary(Talvo& t, const std::string& name) {
  if (fs::path(name).is_absolute()) return name;
  return t.p.dos.PathOf(t.Settings.LibraryDirectory + name);
}

bool ReadLibrary(const std::string& path, BankImage& image, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path;
    return false;
  }
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (const auto fault = LibraryImageFault(bytes)) {
    why = path + ": not a library file: " + *fault;
    return false;
  }
  std::copy_n(bytes.begin(), kBankImageSize, image.begin());
  return true;
}

const char* Outcome(int status, bool stopped) {
  if (stopped) return "Stopped with Esc.";
  return status == 0 ? "Done." : status == 2 ? "Refused." : "Not done in full.";
}

}  // namespace

std::string DefaultBackupFolder() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%Y%m%d", &local);
  return std::string("BACKUP-") + stamp;
}

void UnitBackupScreen(Talvo& t) {
  std::string folder;
  if (!Ask(t, "Back up the whole unit into the folder", DefaultBackupFolder(), folder)) return;
  const std::string dir = InLibrary(t, folder);
  EditorFront front(t);
  int status = 1;
  bool stopped = false;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    front.Note("cannot make the folder " + dir + ": " + ec.message());
  } else {
    // A backup cut off never wrote UNIT.syx: a second one into its folder fetches only the
    // banks still missing.
    const bool resume = !fs::exists(fs::path(dir) / "UNIT.syx", ec);
    front.OpenBox("Backup of the whole unit");
    EditorWire wire(t);
    status = BackupUnit(wire, UnitPacing{}, front, dir, resume);
    stopped = wire.StopAsked();
  }
  front.CloseBox();
  std::string files;
  for (const std::string& w : front.written)
    files += (files.empty() ? "" : " ") + fs::path(w).filename().string();
  if (!files.empty()) front.notes.insert(front.notes.begin(), "Written: " + files);
  ShowReport(t, Outcome(status, stopped), front);
}

void UnitVerifyScreen(Talvo& t) {
  std::string input;
  if (!Ask(t, "Compare with the unit: a backup folder or a library", DefaultBackupFolder(),
           input))
    return;
  const std::string path = InLibrary(t, input);
  std::vector<BankLibrary> libraries;
  std::error_code ec;
  std::string why;
  if (fs::is_directory(path, ec)) {
    for (int b = 0; b < 10 && why.empty(); ++b) {
      BankImage image{};
      if (fs::exists(BankFile(path, b), ec) && ReadLibrary(BankFile(path, b), image, why))
        libraries.push_back({b, image});
    }
    if (libraries.empty() && why.empty()) why = path + " holds no BANKn.TAV";
  } else {
    std::string bank;
    BankImage image{};
    if (!ReadLibrary(path, image, why)) {
    } else if (!Ask(t, "Compare it with bank", "0", bank)) {
      return;
    } else if (bank.size() != 1 || bank[0] < '0' || bank[0] > '9') {
      why = "no bank " + bank + ": banks 0 to 9";
    } else {
      libraries.push_back({bank[0] - '0', image});
    }
  }
  EditorFront front(t);
  int status = 1;
  bool stopped = false;
  if (!why.empty()) {
    front.Note(why);
  } else {
    front.OpenBox("Verify against the unit");
    EditorWire wire(t);
    status = VerifyUnit(wire, UnitPacing{}, front, libraries);
    stopped = wire.StopAsked();
  }
  front.CloseBox();
  ShowReport(t, stopped        ? Outcome(status, true)
                : !why.empty() ? "Nothing compared."
                : status == 0  ? "Every patch is as the unit holds it."
                               : std::to_string(front.listed.size()) + " patch(es) differ.",
             front);
}

void UnitRestoreScreen(Talvo& t) {
  const std::string current =
      t.library.Loaded() ? t.library.LibraryName : std::string("BANK0.TAV");
  std::string input, bankText;
  if (!Ask(t, "Send into the unit the library", current, input)) return;
  if (!Ask(t, "Into Matrix-1000 bank (0 or 1; banks 2-9 are ROM)", "0", bankText)) return;
  EditorFront front(t);
  int status = 2;
  bool stopped = false;
  const int bank = bankText.size() == 1 && bankText[0] >= '0' && bankText[0] <= '9'
                       ? bankText[0] - '0'
                       : -2;
  const std::string path = InLibrary(t, input);
  BankImage library{};
  std::string why;
  if (bank == -2) {
    front.Note("no bank " + bankText + ": a Matrix-1000 takes patches into bank 0 or 1");
  } else if (RefuseRomBank(bank, front)) {
  } else if (!ReadLibrary(path, library, why)) {
    front.Note(why);
    status = 1;
  } else {
    front.OpenBox("Restore into the unit");
    EditorWire wire(t);
    status = RestoreUnit(wire, UnitPacing{}, front, library, bank,
                         fs::path(path).parent_path().string(), false);
    stopped = wire.StopAsked();
  }
  front.CloseBox();
  ShowReport(t, Outcome(status, stopped), front);
}

}  // namespace talvo
