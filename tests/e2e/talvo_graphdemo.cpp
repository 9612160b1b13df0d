// The graphs on the real terminal layer, for tests/e2e/tmux_graph.sh: a patch of a fresh
// library, the presenter chosen from the terminal's answers (or argv[1]: kitty, sixel,
// text), g for the envelopes, t for the tracking generator, q to quit.
#include <cstdio>
#include <filesystem>
#include <string>

#include "model/new_library.h"
#include "patch/graphs.h"
#include "platform/graphics_present.h"
#include "platform/terminal_keyboard.h"
#include "talvo.h"
#include "ui/window.h"

using namespace talvo;

int main(int argc, char** argv) {
  Console console;
  RealClock clock;
  SilentSpeaker speaker;
  Dos dos(std::filesystem::temp_directory_path().string());
  AbsentPorts ports;
  TerminalSession session(console, clock, TerminalOptionsFromEnvironment(false));
  std::string error;
  if (!session.Open(error)) {
    std::fprintf(stderr, "talvo_graphdemo: %s\n", error.c_str());
    return 2;
  }
  std::optional<PresenterKind> forced;
  if (argc > 1) forced = PresenterKindFromName(argv[1]);
  TerminalCapabilities caps = session.QueryCapabilities();
  TerminalGraphics presenter(session, ChoosePresenter(caps, forced), caps);
  Graphics graphics(AdapterKind::kVga);
  graphics.SetOutput(&presenter);
  Platform platform{console, session.GetKeyboard(), clock, speaker, dos, ports, graphics};
  auto t = std::make_unique<Talvo>(platform);
  DetectVideo(t->ui);
  InitScreenStack(t->ui);
  HideCursor(t->ui);
  t->library.EditBank = MakeNewLibrary();
  UnpackPatch(t->library, 0);
  t->library.PatchValues[51].Value = 20;  // attack
  t->library.PatchValues[53].Value = 32;  // sustain
  t->library.PatchValues[22].Value = -20;
  console.TextAttr = 0x1E;
  console.ClrScr();
  console.GotoXY(2, 2);
  console.Write("GRAPH DEMO presenter " + std::string(PresenterKindName(presenter.Kind())));
  for (int count = 1;; ++count) {
    std::uint8_t code = platform.keyboard.ReadKey();
    if (code == 'q') break;
    if (code == 'g' || code == 't') ShowGraph(*t, code == 't');
    console.GotoXY(2, 4);
    console.Write("BACK " + std::to_string(count));
  }
  session.Close();
  return 0;
}
