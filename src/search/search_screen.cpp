#include "search/search_screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "disk/library_files.h"
#include "midi/audition.h"
#include "midi/mpu_driver.h"
#include "model/library.h"
#include "model/sysex_file.h"
#include "platform/cp437.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

// The box: screen columns 4..77, rows 3..22; inside, line 1 the text, line 3 on the results.
constexpr int kLeft = 4, kTop = 3, kRight = 77, kBottom = 22;
constexpr int kWidth = kRight - kLeft - 1;
constexpr int kFirstResultLine = 3;
constexpr int kResultLines = 13;  // then a blank line, the question, the keys: 18 lines
constexpr int kQuestionLine = kFirstResultLine + kResultLines + 1;
constexpr std::size_t kMostResults = 200;  // a list to move through, not the whole index
constexpr std::size_t kLongestText = 8;    // a name's length
constexpr std::uint8_t kTab = 0x09;

struct SearchState {
  std::string text;
  std::vector<CatalogueHit> hits;
  int selected = 0;
  int first = 0;  // the result on the list's top line
};

bool IsLibrary(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".TAV";
}

std::string ResultLine(const CatalogueHit& h) {
  std::string line = NameText(std::span(reinterpret_cast<const std::uint8_t*>(h.name.data()), h.name.size()));
  line.resize(9, ' ');
  line += (h.split ? "split " : "patch ") + TwoDigits(h.slot) + "  ";
  std::string rom = h.rom.empty() ? "" : "  " + h.rom;
  const std::size_t room = static_cast<std::size_t>(kWidth - 2) - line.size() - rom.size();
  line += FitLeft(h.path, room);
  line.resize(static_cast<std::size_t>(kWidth - 2) - rom.size(), ' ');
  return line + rom;
}

void Draw(Talvo& t, SearchState& s) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  const std::uint8_t attr = ui.Colour(kHelpAttr);
  con.TextAttr = attr;
  con.ClrScr();
  WriteAt(ui, 2, 1, "Find names: " + s.text);
  const std::string count = s.hits.size() >= kMostResults
                                ? std::to_string(kMostResults) + "+ found"
                                : std::to_string(s.hits.size()) + " found";
  WriteAt(ui, kWidth - static_cast<int>(count.size()), 1, count);
  s.selected = std::clamp(s.selected, 0, std::max(0, static_cast<int>(s.hits.size()) - 1));
  if (s.selected < s.first) s.first = s.selected;
  if (s.selected >= s.first + kResultLines) s.first = s.selected - kResultLines + 1;
  for (int i = 0; i < kResultLines; ++i) {
    const int n = s.first + i;
    if (n >= static_cast<int>(s.hits.size())) break;
    con.TextAttr = n == s.selected ? ui.Colour(kCursorAttr) : attr;
    WriteAt(ui, 2, kFirstResultLine + i, ResultLine(s.hits[static_cast<std::size_t>(n)]));
  }
  con.TextAttr = attr;
  WriteAt(ui, 2, kQuestionLine + 1,
          "Up, Down: choose   Enter: load or copy   Tab: listen   Esc: back");
  con.GotoXY(14 + static_cast<int>(s.text.size()), 1);
}

void Refresh(Talvo& t, SearchState& s) {
  s.hits = t.catalogue->Find(Cp437ToUtf8(s.text), kMostResults);
  s.selected = 0;
  s.first = 0;
}

// Loads the library of hit with the selection on its slot; false when it was not loaded.
bool LoadItsLibrary(Talvo& t, const CatalogueHit& hit) {
  LibraryState& lib = t.library;
  DiskState& d = t.disk;
  const std::string selected = d.SelectedFile;
  const LoadTargetValue target = d.LoadTarget;
  d.SelectedFile = hit.path;
  d.LoadTarget = LoadTargetValue::EditBank;  // LoadBankFile offers the unsaved changes first
  const bool loaded = LoadBankFile(t, lib.EditBank, lib.LibraryName);
  d.LoadTarget = target;
  if (!loaded) {
    d.SelectedFile = selected;
    return false;
  }
  ExtractPatchNames(lib.EditBank, lib.PatchNames);
  ExtractSplitNames(lib.EditBank, lib.SplitNames);
  lib.LibraryModified = false;
  d.QuickSaveAsks = false;
  if (!hit.split) {
    lib.PreviousPatch = lib.CurrentPatch;
    lib.CurrentPatch = hit.slot;
  }
  return true;
}

// Copies the patch of hit into the selected slot of the library, numbered for that slot.
void CopyIntoSlot(Talvo& t, const CatalogueHit& hit) {
  LibraryState& lib = t.library;
  const int slot = lib.CurrentPatch;
  std::copy(hit.bytes.begin(), hit.bytes.end(), lib.EditBank.begin() + static_cast<long>(PatchOffset(slot)));
  lib.EditBank[PatchOffset(slot) + kDumpNumberOffset] = static_cast<std::uint8_t>(slot);
  ExtractPatchNames(lib.EditBank, lib.PatchNames);
  lib.LibraryModified = true;
}

// The Matrix-1000's "single patch data to edit buffer" for a patch dump: F0 10 06 0D 00, the
// dump's name and parameters and its checksum, F7. The unit plays it at once and stores it in
// no slot, so a patch found anywhere is heard without changing the unit's memory.
std::vector<std::uint8_t> EditBufferMessage(const std::vector<std::uint8_t>& dump) {
  constexpr std::array<std::uint8_t, kDumpDataOffset> kHeader{kSysExStart, kOberheimId, kMatrixDevice,
                                                              kOpPatchToEditBuffer, 0x00};
  std::vector<std::uint8_t> m(dump);  // as long as a patch dump: the 00 stands for the number
  std::copy(kHeader.begin(), kHeader.end(), m.begin());
  return m;
}

// Tab (the letters are the text's): the result to the unit's edit buffer, then the audition.
void Audition(Talvo& t, const SearchState& s) {
  if (s.hits.empty()) return;
  const CatalogueHit& hit = s.hits[static_cast<std::size_t>(s.selected)];
  if (hit.split || hit.bytes.size() != kPatchDumpSize) {
    PlayTone(t.ui, 700, 150, 0);
    return;
  }
  if (!MpuSendSystem(t, EditBufferMessage(hit.bytes))) {
    ShowMidiError(t.ui);
    return;
  }
  PlayAudition(t);
}

// Enter on a result: true when the screen is done.
bool Take(Talvo& t, SearchState& s) {
  Ui& ui = t.ui;
  if (s.hits.empty()) return false;
  const CatalogueHit hit = s.hits[static_cast<std::size_t>(s.selected)];
  const bool canLoad = IsLibrary(hit.path);
  const bool canCopy = !hit.split && hit.bytes.size() == kPatchDumpSize && t.library.Loaded();
  std::string question = canLoad ? "(L)oad its library   " : "";
  if (canCopy) question += "(C)opy into slot " + TwoDigits(t.library.CurrentPatch) + "   ";
  if (question.empty()) {
    WriteAt(ui, 2, kQuestionLine, "Not a library, and no library to copy it into.");
    PlayTone(ui, 700, 150, 0);
    return false;
  }
  WriteAt(ui, 2, kQuestionLine, question + "<Esc>");
  for (;;) {
    const Keystroke k = ReadKeystroke(ui);
    if (k.Is(key::Esc)) return false;
    const char c = k.extended ? 0 : static_cast<char>(std::toupper(k.code));
    if (c == 'L' && canLoad) {
      CloseWindow(ui);
      LoadItsLibrary(t, hit);
      t.shell.RedrawRequested = true;
      return true;
    }
    if (c == 'C' && canCopy) {
      CloseWindow(ui);
      CopyIntoSlot(t, hit);
      t.shell.RedrawRequested = true;
      return true;
    }
  }
}

}  // namespace

void SearchScreen(Talvo& t) {
  Ui& ui = t.ui;
  if (!t.catalogue) {
    ShowMessage(ui, "No patch index:", "the program home is missing.", " ");
    return;
  }
  SearchState s;
  Refresh(t, s);
  OpenWindow(ui, kLeft, kTop, kRight, kBottom, ui.Colour(kHelpAttr), true);
  ShowCursor(ui);
  for (;;) {
    Draw(t, s);
    const Keystroke k = ReadKeystroke(ui);
    if (k.extended) {
      if (k.code == scan::Up) --s.selected;
      if (k.code == scan::Down) ++s.selected;
      if (k.code == scan::PgUp) s.selected -= kResultLines;
      if (k.code == scan::PgDn) s.selected += kResultLines;
      if (k.code == scan::Home) s.selected = 0;
      if (k.code == scan::End) s.selected = static_cast<int>(s.hits.size()) - 1;
      continue;
    }
    if (k.code == key::Esc) break;
    if (k.code == key::Enter) {
      HideCursor(ui);
      if (Take(t, s)) return;  // the window is closed
      ShowCursor(ui);
      continue;
    }
    if (k.code == kTab) {
      HideCursor(ui);
      Audition(t, s);
      ShowCursor(ui);
      continue;
    }
    if (k.code == key::Backspace) {
      if (!s.text.empty()) s.text.pop_back();
    } else if (k.code == key::CtrlU) {
      s.text.clear();
    } else if (k.code >= 0x20 && k.code != 0x7F && s.text.size() < kLongestText) {
      s.text += static_cast<char>(k.code);
    } else {
      continue;
    }
    Refresh(t, s);
  }
  HideCursor(ui);
  CloseWindow(ui);
  t.shell.RedrawRequested = true;
}

}  // namespace talvo
