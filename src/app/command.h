// The subcommands of the command line, one entry each (name, help, options, run), in the
// manner of tmux's cmd_entry: each lives in its own <name>_command.cpp, and main walks the
// table. To add one: write its file with an entry function and put it in CommandTable.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvo {

struct CommandEntry {
  const char* name;
  const char* help;  // one line in `talvo --help`
  // Declares the subcommand's options on its own CLI::App, bound to what run reads.
  std::function<void(CLI::App& sub)> options;
  // Runs it once its options are parsed; returns the process exit status.
  std::function<int(CLI::App& sub)> run;
};

// An entry whose options are parsed into one Args that run then reads.
// start: the Args before parsing (what no option sets, as a test's simulated unit).
template <class Args>
CommandEntry MakeCommand(const char* name, const char* help, void (*options)(CLI::App&, Args&),
                         int (*run)(Args&, CLI::App&), Args start = {}) {
  auto args = std::make_shared<Args>(std::move(start));
  return {name, help, [options, args](CLI::App& sub) { options(sub, *args); },
          [run, args](CLI::App& sub) { return run(*args, sub); }};
}

// In the order `talvo --help` lists them.
std::vector<CommandEntry> CommandTable();

CommandEntry SimCommand();
CommandEntry NewCommand();
CommandEntry GraphCommand();
CommandEntry InfoCommand();
CommandEntry ConvertCommand();
CommandEntry SendCommand();
struct SharedSimulator;
// simulator: the unit `--midi sim...` reaches (tests); null: a fresh one each run.
CommandEntry ReceiveCommand(SharedSimulator* simulator = nullptr);
CommandEntry BackupCommand(SharedSimulator* simulator = nullptr);
CommandEntry VerifyCommand(SharedSimulator* simulator = nullptr);
CommandEntry RestoreCommand(SharedSimulator* simulator = nullptr);
CommandEntry IndexCommand();
CommandEntry SearchCommand();
CommandEntry NamesCommand();
CommandEntry DiffCommand();

// The adapters a graph can be drawn for, as options name them (the editor adds "none").
inline const std::vector<std::string> kAdapterOptionNames = {"vga", "ega", "cga", "mcga",
                                                             "herc"};

}  // namespace talvo
