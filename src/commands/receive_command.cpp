#include "commands/receive_command.h"

#include <memory>

#include "disk/known_names.h"
#include "disk/library_files.h"
#include "midi/receive.h"
#include "talvo.h"

namespace talvo {

void ReceiveCommand(Talvo& t) {
  // What the receive brought is what changed: those patches may come back known by name (a
  // Matrix-1000 sends every one as "BNKb: nn").
  const auto before = std::make_unique<BankImage>(t.library.EditBank);
  ReceiveMenu(t, ReceiveTargets{.split = t.split.SelectedSplit, .offerToSave = OfferToSaveChanges});
  OfferKnownNames(t, ChangedPatchSlots(*before, t.library.EditBank), "received", before.get());
}

}  // namespace talvo
