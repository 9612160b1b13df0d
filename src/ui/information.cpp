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

}  // namespace talvo
