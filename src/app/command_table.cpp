// The subcommands of the table in app/command.h, gathered in the order they are listed.
#include "app/command.h"

namespace talvo {

std::vector<CommandEntry> CommandTable() {
  return {SimCommand(),     NewCommand(),  GraphCommand(),  InfoCommand(),
          ConvertCommand(), SendCommand(), ReceiveCommand(), BackupCommand(),
          VerifyCommand(),  RestoreCommand(), IndexCommand(), SearchCommand(),
          NamesCommand(),   DiffCommand()};
}

}  // namespace talvo
