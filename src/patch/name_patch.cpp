#include "patch/name_patch.h"

#include "model/library.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {

void NamePatch(Talvo& t, bool showOnPatchPage) {
  Ui& ui = t.ui;
  Console& con = ui.con();
  OpenWindow(ui, 30, 20, 75, 22, ui.Colour(kHelpAttr), true);
  con.Write(" New Name: ");
  con.Window(42, 21, 74, 21);
  std::string typed = ReadLine(ui, 8);
  CloseWindow(ui);
  if (ui.InputCancelled) return;
  StoreNameInBuffer(t.library, typed);
  DrawTitleBar(t.ui, t.library, t.Settings);
  if (showOnPatchPage) {
    con.Window(38, 4, 48, 4);
    con.TextAttr = ui.ColourOrNormal(0x0D);
    con.ClrScr();
    const PatchName& name = t.library.PatchNames[t.library.CurrentPatch];
    con.Write(std::string(name.begin(), name.end()));
  }
}

}  // namespace talvo
