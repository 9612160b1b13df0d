#include "commands/receive_command.h"

#include "disk/library_files.h"
#include "midi/receive.h"
#include "talvo.h"

namespace talvo {

void ReceiveCommand(Talvo& t) {
  ReceiveMenu(t, ReceiveTargets{.split = t.split.SelectedSplit, .offerToSave = OfferToSaveChanges});
}

}  // namespace talvo
