// talvo: the editor on a real terminal, MIDI port, sound card and file system.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/new_library.h"
#include "app/run_editor.h"
#include "midi/midi_link.h"
#include "sim/sim_command.h"

int main(int argc, char** argv) {
  CLI::App app{"TALVO " TALVO_VERSION
               ": editor and librarian for the Oberheim Matrix-6 and Matrix-1000"};
  app.set_version_flag("--version", "talvo " TALVO_VERSION);
  app.require_subcommand(0, 1);

  talvo::EditorOptions editor;
  app.add_option("library", editor.library,
                 "Library file to load instead of TAINIT.TAV (\".TAV\" is added when the name "
                 "has no dot)");
  app.add_flag("--mono", editor.mono, "Monochrome screen (also when NO_COLOR is set)");
  app.add_flag("--no-sound", editor.noSound, "No tones (the program keeps its timing)");

  app.add_option("--midi", editor.midi.port,
                 "MIDI port pair to use (part of its name is enough), or sim (a simulated "
                 "Matrix-1000, the default), sim-m6, or none (no interface)");
  app.add_option("--midi-log", editor.midi.logFile,
                 "Write every MIDI byte sent and received, with times, to this file");
  bool listMidi = false;
  app.add_flag("--list-midi", listMidi, "List the MIDI ports and end");
  CLI::App* simulate = app.add_subcommand(
      "sim", "Run a simulated Matrix-1000 or Matrix-6 on MIDI ports of its own "
             "(talvo sim --help)");
  simulate->prefix_command();
  simulate->set_help_flag();  // talvo sim --help is its own

  CLI::App* make = app.add_subcommand("new", "Write a fresh library of 100 playable patches");
  std::string newFile;
  bool force = false;
  make->add_option("file", newFile, "Library file to write, e.g. TAINIT.TAV")->required();
  make->add_flag("--force", force, "Replace the file if it exists");

  CLI11_PARSE(app, argc, argv);
  if (*make) return talvo::WriteNewLibraryFile(newFile, force);
  if (*simulate) return talvo::sim::RunSimCommand(simulate->remaining());
  if (listMidi) {
    std::fputs(talvo::ListMidiPortsText().c_str(), stdout);
    return 0;
  }
  return talvo::RunEditor(editor);
}
