// talvo: the editor on a real terminal, MIDI port, sound card and file system.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/graph_command.h"
#include "app/new_library.h"
#include "app/run_editor.h"
#include "app/sysex_commands.h"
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

  CLI::App* info = app.add_subcommand(
      "info", "Show what .TAV, .TVM, .syx or .mid files hold; exit 1 if anything is damaged");
  std::vector<std::string> infoFiles;
  info->add_option("files", infoFiles, "Files to look at (- for stdin)")->required();

  CLI::App* convert = app.add_subcommand(
      "convert", "Convert between .TAV, .TVM, .syx and .mid, by the extensions");
  talvo::ConvertOptions conv;
  convert->add_option("in", conv.in, "File to read (- for stdin)")->required();
  convert->add_option("out", conv.out, "File to write (- for stdout, as .syx)")->required();
  CLI::Option* onlyPatches =
      convert->add_flag("--patches", conv.patches, "Only the 100 patches (.syx or .mid out)");
  CLI::Option* onlyMaster =
      convert->add_flag("--master", conv.master, "Only the master (.syx or .mid out)");
  convert->add_option("--patch", conv.patch, "Only this patch (.syx or .mid out)")
      ->check(CLI::Range(0, 99))
      ->excludes(onlyPatches)
      ->excludes(onlyMaster);
  onlyPatches->excludes(onlyMaster);
  convert->add_flag("--force", conv.force, "Replace the output file if it exists");

  CLI::App* send = app.add_subcommand(
      "send", "Send the dumps of a file, paced as the Send menu does");
  talvo::SendOptions sendOptions;
  send->add_option("file", sendOptions.file, "A .syx, .mid, .TAV or .TVM file (- for stdin)")
      ->required();
  send->add_option("--midi", sendOptions.port, "MIDI port (part of its name), sim or sim-m6")
      ->required();
  send->add_option("--interval", sendOptions.intervalMs,
                   "Pause in ms after each dump has left the wire (default 20)")
      ->check(CLI::Range(0, 60000));

  CLI::App* receive = app.add_subcommand(
      "receive", "Request dumps from the instrument and write what arrives");
  talvo::ReceiveOptions receiveOptions;
  receive->add_option("--midi", receiveOptions.port, "MIDI port (part of its name), sim or sim-m6")
      ->required();
  receive->add_option("--request", receiveOptions.request, "all, patch N, split N or master")
      ->required()
      ->expected(1, 2);
  receive->add_option("--model", receiveOptions.model,
                      "m6, m1000 or auto (ask with the universal device inquiry; default)")
      ->check(CLI::IsMember({"m6", "m1000", "auto"}));
  receive->add_option("--timeout", receiveOptions.timeoutSeconds,
                      "Seconds to wait for the answer and inside it (default 5)");
  receive->add_option("-o,--output", receiveOptions.out,
                      "File to write: .syx, .mid, .TAV or .TVM (- for stdout, as .syx)")
      ->required();
  receive->add_flag("--force", receiveOptions.force, "Replace the output file if it exists");

  CLI11_PARSE(app, argc, argv);
  if (*graph) return talvo::RunGraphCommand(graphOptions);
  if (*make) return talvo::WriteNewLibraryFile(newFile, force);
  if (*info) return talvo::CliInfo(infoFiles);
  if (*convert) return talvo::CliConvert(conv);
  if (*send) return talvo::CliSend(sendOptions);
  if (*receive) return talvo::CliReceive(receiveOptions);
  if (*simulate) return talvo::sim::RunSimCommand(simulate->remaining());
  if (listMidi) {
    std::fputs(talvo::ListMidiPortsText().c_str(), stdout);
    return 0;
  }
  return talvo::RunEditor(editor);
}
