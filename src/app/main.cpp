// talvo: the editor on a real terminal, MIDI port, sound card and file system.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/graph_command.h"
#include "app/new_library.h"
#include "app/run_editor.h"
#include "midi/midi_link.h"
#include "platform/dos.h"
#include "sim/sim_command.h"

int main(int argc, char** argv) {
  talvo::TakeFileSizeLimitAsWriteError();  // a save over the limit fails as a write error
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
  const std::vector<std::string> adapters = {"vga", "ega", "cga", "mcga", "herc", "none"};
  app.add_option("--graphics", editor.graphics,
                 "Graphics adapter the graphs are drawn for: vga (the default), ega, cga, mcga, "
                 "herc, or none (no graphs)")
      ->check(CLI::IsMember(adapters));
  app.add_option("--graphics-output", editor.graphicsOutput,
                 "How graphs are shown: kitty, sixel or text (default: what the terminal "
                 "answers it can show)")
      ->check(CLI::IsMember({"kitty", "sixel", "text"}));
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

  CLI::App* graph =
      app.add_subcommand("graph", "Write the envelope or tracking graph of a patch as a PNG");
  talvo::GraphCommandOptions graphOptions;
  graph->add_option("library", graphOptions.library, "Library file (.TAV)")->required();
  graph->add_option("--patch", graphOptions.patch, "Patch number, 0 to 99")
      ->required()
      ->check(CLI::Range(0, 99));
  graph->add_flag("--tracking", graphOptions.tracking,
                  "The tracking generator instead of the envelopes");
  graph->add_option("--adapter", graphOptions.adapter,
                    "Adapter whose screen is drawn: vga (the default), ega, cga, mcga, herc")
      ->check(CLI::IsMember({"vga", "ega", "cga", "mcga", "herc"}));
  graph->add_option("-o,--output", graphOptions.output, "PNG file to write")->required();

  CLI11_PARSE(app, argc, argv);
  if (*graph) return talvo::RunGraphCommand(graphOptions);
  if (*make) return talvo::WriteNewLibraryFile(newFile, force);
  if (*simulate) return talvo::sim::RunSimCommand(simulate->remaining());
  if (listMidi) {
    std::fputs(talvo::ListMidiPortsText().c_str(), stdout);
    return 0;
  }
  return talvo::RunEditor(editor);
}
