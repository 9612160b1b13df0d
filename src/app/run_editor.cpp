#include "app/run_editor.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/command.h"
#include "index/index_catalogue.h"
#include "platform/graphics_present.h"
#include "platform/platform.h"
#include "platform/terminal_keyboard.h"
#include "shell/recovery.h"
#include "shell/startup.h"
#include "talvo.h"

namespace talvo {

void DeclareEditorOptions(CLI::App& app, EditorOptions& editor) {
  app.add_option("library", editor.library,
                 "Library file to load instead of TAINIT.TAV (\".TAV\" is added when the name "
                 "has no dot)");
  app.add_flag("--mono", editor.mono, "Monochrome screen (also when NO_COLOR is set)");
  app.add_flag("--no-sound", editor.noSound, "No tones (the program keeps its timing)");

  app.add_option("--midi", editor.midi.port,
                 "MIDI port pair to use (part of its name is enough), sim (a simulated "
                 "Matrix-1000), sim-m6, or none (no interface); default: the one real port "
                 "pair when there is exactly one, else sim")
      ->envname("TALVO_MIDI");
  app.add_option("--midi-log", editor.midi.logFile,
                 "Write every MIDI byte sent and received, with times, to this file");
  std::vector<std::string> adapters = kAdapterOptionNames;
  adapters.push_back("none");
  app.add_option("--graphics", editor.graphics,
                 "Graphics adapter the graphs are drawn for: vga (the default), ega, cga, mcga, "
                 "herc, or none (no graphs)")
      ->check(CLI::IsMember(adapters));
  app.add_option("--graphics-output", editor.graphicsOutput,
                 "How graphs are shown: kitty, sixel or text (default: what the terminal "
                 "answers it can show)")
      ->check(CLI::IsMember({"kitty", "sixel", "text"}));
  app.add_flag("--list-midi", editor.listMidi, "List the MIDI ports and end");
}

int RunEditor(const EditorOptions& options) {
  if (options.listMidi) {
    std::fputs(ListMidiPortsText().c_str(), stdout);
    return 0;
  }
  Console console;
  RealClock clock;
  TerminalOptions terminalOptions = TerminalOptionsFromEnvironment(options.mono);
  // A monochrome terminal is a monochrome adapter to the program.
  if (terminalOptions.mono) console.SetTextMode(kMonochromeVideoMode);
  TerminalSession session(console, clock, terminalOptions);
  std::string error;
  // Before the screen is taken: a port that cannot be opened is reported on the terminal.
  // A MIDI system that does not answer is said to be waited for, then given up on.
  MidiWait wait;
  wait.say = [](const std::string& text) {
    std::fprintf(stderr, "talvo: %s\n", text.c_str());
    std::fflush(stderr);
  };
  std::unique_ptr<MidiLink> midi = OpenMidiLink(options.midi, clock, error, wait);
  if (!midi) {
    std::fprintf(stderr, "talvo: %s\nPorts: talvo --list-midi\n", error.c_str());
    return 1;
  }
  if (!session.Open(error)) {
    std::fprintf(stderr, "talvo: %s\n", error.c_str());
    return 1;
  }
  // The picture is shown in what the terminal answers it can show, asked once.
  std::optional<PresenterKind> forced;
  if (!options.graphicsOutput.empty()) forced = PresenterKindFromName(options.graphicsOutput);
  TerminalCapabilities caps;
  if (!forced || *forced == PresenterKind::kSixel) caps = session.QueryCapabilities();
  TerminalGraphics presenter(session, ChoosePresenter(caps, forced), caps);
  Graphics graphics(AdapterKindFromName(options.graphics).value_or(AdapterKind::kVga));
  graphics.SetOutput(&presenter);
  std::unique_ptr<Speaker> speaker =
      options.noSound ? std::make_unique<SilentSpeaker>() : MakeAlsaSpeaker();
  std::error_code ec;
  Dos dos(std::filesystem::current_path(ec).string());
  Platform platform{console,   session.GetKeyboard(), clock, *speaker,
                    dos,       midi->Ports(),         graphics};
  platform.midi = midi.get();
  auto program = std::make_unique<Talvo>(platform);
  program->shell.StartNotice = midi->StartNotice();
  std::vector<std::string> args;
  if (!options.library.empty()) args.push_back(options.library);
  // A hang-up or a request to end keeps unsaved changes in a recovery file first; a crash
  // keeps the copy made at the last wait for a key. Either way stderr says where it went once
  // the terminal is restored.
  RecoveryKeeper keeper;
  session.SetKeptWork(&keeper.File());
  session.SetKeyWaitHook([&program, &keeper] { keeper.Refresh(*program); });
  session.SetEndingHook([&program, &keeper] { WriteRecoveryFile(*program, keeper); });
  // The patch index of the program home: names by sound, and the library directory brought
  // up to date between keys, a few milliseconds at a time, from the first wait for a key on.
  // Only in a home that is there: one made here would become the library directory at the
  // next start.
  std::unique_ptr<IndexCatalogue> catalogue;
  if (const std::string home = dos.ProgramHome();
      !home.empty() && std::filesystem::is_directory(home, ec)) {
    catalogue = std::make_unique<IndexCatalogue>(PatchIndex::PathIn(home),
                                                 std::vector<std::string>{});
    program->catalogue = catalogue.get();
    session.SetIdleHook([&program, &catalogue, folder = std::string()]() mutable {
      // The library directory is known once the start-up has read the configuration.
      if (folder != program->Settings.LibraryDirectory && !program->Settings.LibraryDirectory.empty()) {
        folder = program->Settings.LibraryDirectory;
        catalogue->AddFolder(folder);
      }
      constexpr std::int64_t kSliceMicros = 4000;
      const bool more = catalogue->Work(kSliceMicros);
      if (std::string notice = catalogue->TakeNotice(); !notice.empty())
        program->ui.PendingNotice = notice;
      return more;
    });
  }
  int code = RunTalvo(*program, args);
  session.SetIdleHook(nullptr);
  program->catalogue = nullptr;
  session.SetEndingHook(nullptr);
  session.SetKeyWaitHook(nullptr);
  session.SetKeptWork(nullptr);
  session.Present();
  session.Close();
  if (!program->shell.ExitMessage.empty())
    std::fprintf(stderr, "talvo: %s\n", program->shell.ExitMessage.c_str());
  return code;
}

}  // namespace talvo
