// The table of subcommands that main walks.
#include "app/command.h"

namespace talvo {

std::vector<CommandEntry> CommandTable() {
  return {SimCommand(),     NewCommand(),  GraphCommand(),  InfoCommand(),
          ConvertCommand(), SendCommand(), ReceiveCommand()};
}

}  // namespace talvo
