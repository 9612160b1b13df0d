#include "patch/name_patch.h"

#include "disk/known_names.h"
#include "model/library.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

void NamePatch(Talvo& t, bool showOnPatchPage) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  // The prompt box, the title bar and the name's cells move the text window and colour; the
  // caller's come back at the end, so that what it writes next lands where it belongs.
  const Rect window = con.TextWindow();
  const std::uint8_t attr = con.TextAttr;
  OpenWindow(ui, 30, 20, 75, 22, ui.Colour(kHelpAttr), true);
  con.Write(" New Name: ");
  con.Window(42, 21, 74, 21);
  std::string typed = ReadLine(ui, 8);
  CloseWindow(ui);
  if (!ui.InputCancelled) {
    // Inside an edit session the name is part of the session's step.
    if (!t.patch.EditSessionOpen)
      RecordLibraryStep(t, "naming of patch " + TwoDigits(t.library.PatchBufferSlot));
    StoreNameInBuffer(t.library, typed);
    DrawTitleBar(t.ui, t.library, t.Settings);
    // The name is the user's for this sound: known again when it comes back nameless.
    const int slot = t.library.PatchBufferSlot;
    RememberPatchNames(t, std::span(&slot, 1));
    if (showOnPatchPage) {
      con.Window(38, 4, 48, 4);
      con.TextAttr = ui.ColourOrNormal(0x0D);
      con.ClrScr();
      const PatchName& name = t.library.PatchNames[t.library.CurrentPatch];
      con.Write(std::string(name.begin(), name.end()));
    }
  }
  con.Window(window.left, window.top, window.right, window.bottom);
  con.TextAttr = attr;
}

}  // namespace talvo
