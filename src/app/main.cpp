// talvo: the editor on a real terminal, MIDI port, sound card and file system, or one of the
// subcommands of the table in app/command.h.
#include <CLI/CLI.hpp>

#include <vector>

#include "app/command.h"
#include "app/run_editor.h"
#include "app/sysex_cli.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  talvo::TakeFileSizeLimitAsWriteError();  // a save over the limit fails as a write error
  CLI::App app{"TALVO " TALVO_VERSION
               ": editor and librarian for the Oberheim Matrix-6 and Matrix-1000"};
  app.set_version_flag("--version", "talvo " TALVO_VERSION);
  app.require_subcommand(0, 1);
  talvo::EditorOptions editor;
  talvo::DeclareEditorOptions(app, editor);

  const std::vector<talvo::CommandEntry> commands = talvo::CommandTable();
  std::vector<CLI::App*> chosen;
  for (const talvo::CommandEntry& command : commands) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    command.options(*sub);
    chosen.push_back(sub);
  }
  CLI11_PARSE(app, argc, argv);
  for (std::size_t i = 0; i < commands.size(); ++i)
    if (*chosen[i]) return talvo::CloseStandardOutput(commands[i].run(*chosen[i]));
  return talvo::RunEditor(editor);
}
