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
  if (ui.MainHelp) ui.MainHelp(ui);
}

}  // namespace talvo
