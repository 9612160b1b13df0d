#include "ui/information.h"

#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

void ShowInformation(Ui& ui) {
  OpenWindow(ui, 8, 6, 73, 18, ui.Colour(kHelpAttr), true);
  WriteAt(ui, 2, 2, kAboutTitle);
  WriteAt(ui, 5, 3, kAboutNotice);
  // Who stands behind the program and how to reach them: a project, not a person or a shop.
  WriteAt(ui, 5, 5, "The TALVO project");
  WriteAt(ui, 5, 6, "An editor and librarian for Matrix owners, free to use");
  WriteAt(ui, 5, 7, "No postal address and no telephone:");
  WriteAt(ui, 5, 8, "questions and reports go to the project's issue tracker");
  WriteAt(ui, 5, 9, "talvo --help lists the command-line options");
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
