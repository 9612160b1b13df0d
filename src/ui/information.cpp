#include "ui/information.h"

#include <string>

#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

namespace {
constexpr std::size_t kInformationWidth = 59;  // from column 5 to the frame

std::string FitRight(const std::string& text, std::size_t width) {
  return text.size() <= width ? text : text.substr(0, width - 3) + "...";
}
}  // namespace

void ShowInformation(Ui& ui) {
  OpenWindow(ui, 8, 6, 73, 18, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 2, 2, kAboutTitle);
  WriteAt(ui, 5, 3, kAboutNotice);
  // Who stands behind the program and how to reach them: a project, not a person or a shop.
  WriteAt(ui, 5, 5, "The TALVO project");
  WriteAt(ui, 5, 6, "An editor and librarian for Matrix owners, free to use");
  WriteAt(ui, 5, 7, "No address, no telephone: ask at the project's issue tracker");
  WriteAt(ui, 5, 8, "talvo --help lists the command-line options");
  // What the MIDI ports lead to, and where their traffic is logged.
  // The state comes first and a long port name loses its end: the system and the port's
  // beginning are what tell the user which it is.
  const MidiConnection* midi = ui.p.midi;
  const std::string state = midi ? midi->State() : std::string();
  const std::string link = (state.empty() ? "MIDI: " : "MIDI (" + state + "): ") +
                           (midi ? midi->Description() : "none");
  WriteAt(ui, 5, 9, FitRight(link, kInformationWidth));
  // A log's name is told by its end.
  const std::string log = midi ? midi->LogFile() : std::string();
  WriteAt(ui, 5, 10, FitLeft(log.empty() ? "MIDI log: none (--midi-log FILE writes one)"
                                         : "MIDI log: " + log, kInformationWidth));
  ui.con().GotoXY(5, 11);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

void ShowMainHelp(Ui& ui) {
  OpenWindow(ui, 8, 2, 73, 23, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 2, 1, kAboutTitle);
  WriteAt(ui, 5, 2, kAboutNotice);
  WriteAt(ui, 5, 4, "+ -          Increment/Decrement MIDI channel");
  WriteAt(ui, 5, 5, "\x1A \x18 \x1B \x19   \\");
  WriteAt(ui, 5, 6, "Home End   > Select Patch");
  WriteAt(ui, 5, 7, "PgUp PgDn /");
  WriteAt(ui, 5, 9, "<Esc>        Quit");
  static constexpr const char* kLeft[] = {"B - Bank Mode",    "D - Split Mode",
                                          "E - Quick Edit ",  "F - Files Menu",
                                          "H - Help Display", "I - Information",
                                          "L - Listen (Audition)", "M - Master Mode"};
  static constexpr const char* kRight[] = {
      "N - Name Patch",        "O - Configuration Options", "P - Patch Mode",
      "Q - Quit",              "R - Receive MIDI data",     "S - Send Selected Patch",
      "T - Tune Request ",     "X - Matrix-1000 Commands "};
  for (int i = 0; i < 8; ++i) {
    WriteAt(ui, 5, 11 + i, kLeft[i]);
    WriteAt(ui, 30, 11 + i, kRight[i]);
  }
  ui.con().GotoXY(5, 20);
  WaitAnyKey(ui);
  CloseWindow(ui);
}

}  // namespace talvo
