#include "master/master_edit.h"

#include <array>
#include <iterator>
#include <string>

#include "master/master_mode.h"
#include "midi/matrix1000_commands.h"
#include "platform/glyphs.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/mode_kit.h"
#include "ui/notice.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {

struct LineEditState {
  MasterSession& s;
  const MasterLines& lines;
  int column = 0;
  int line = 0;
};

struct MapEditState {
  MasterSession& s;
  int row = 0;
  bool out = false;  // on the "Out" value of the row, else on its "In"
};

struct GroupEditState {
  MasterSession& s;
  int cell = 0;
};

namespace {

constexpr const char* kExitText = "<Esc> to exit Edit Mode";

// The patch map holds patch numbers; its entries carry no range of their own.
constexpr int kPatchMapMax = kPatchMapRows - 1;

constexpr ValueKeyOptions kEntryKeys{.zero = ZeroKey::kAlways};
constexpr ValueKeyOptions kSwitchKeys{.zero = ZeroKey::kAlways, .onOffSwitch = true};

void Put(Ui& ui, int x, int y, std::string_view text, std::uint8_t attr) {
  ui.con().TextAttr = attr;
  WriteDirect(ui, x, y, text);
}

// --- The frame every edit mode shares ---------------------------------------------------------

// Rows 24 and 25 cleared to the bar's fill; each item's key name in white on brown, its label
// in black on brown, after a bullet for a letter and directly after a function key's name
// ("F1 -1").
constexpr KeyBarLook EditBarLook(std::uint8_t fillAttr) {
  return {.fillAttr = fillAttr, .keyAttr = kBarKeyAttr, .labelAttr = kBarAttr,
          .functionKeySeparator = 0};
}

// An edit mode: its keys, its bar, the cursor lit while a key is awaited and put out before
// the key's command moves it. Esc leaves.
template <class State, void (*DrawCursor)(State&, bool), std::size_t N>
constexpr Mode<State> EditMode(const std::array<KeyBinding<State>, N>& keys,
                               std::uint8_t barFill) {
  return {.keys = keys,
          .bar = EditBarLook(barFill),
          .beforeKey = [](State& e) { DrawCursor(e, true); },
          .afterKey = [](State& e) { DrawCursor(e, false); }};
}

void DrawExitRow(Ui& ui, int row) {
  Put(ui, 27, row, std::string(78 - 27 + 1, ' '), ui.NormalAttr);
  Put(ui, 27, row, kExitText, ui.Colour(kAlertAttr));
}

void EndEdit(MasterSession& s, int exitRow) {
  Put(s.t.ui, 27, exitRow, std::string(78 - 27 + 1, ' '), s.t.ui.NormalAttr);
  DrawMasterKeyBar(s);
  s.t.shell.LastKey = 0;  // the Esc was the edit mode's own
}

// True when the view's layout is the one held, so that a change may be packed; otherwise
// the key is refused with the error sound and nothing changes.
bool MayEdit(MasterSession& s) {
  if (HeldMasterLayout(MasterArea(s.t.library.EditBank)) == LayoutOfView(s.View)) return true;
  ErrorSweep(s.t.ui);
  return false;
}

// Entering the edit mode of a view in the other model's layout: the view is drawn with the
// master key bar, and a notice says it is read-only; no edit mode starts, as none of its
// value keys could change a thing. True when the view may be edited.
bool EditableOrSaid(MasterSession& s, MasterView view, void (*show)(MasterSession&)) {
  const MasterLayout held = HeldMasterLayout(MasterArea(s.t.library.EditBank));
  if (held == LayoutOfView(view)) return true;
  show(s);
  DrawMasterKeyBar(s);
  const bool m1000 = IsMatrix1000Family(view);
  ShowNotice(s.t.ui, std::string("This ") + (m1000 ? "Matrix-1000" : "Matrix-6") +
                         " view of the held " + (m1000 ? "Matrix-6" : "Matrix-1000") +
                         " dump is read-only");
  return false;
}

// After a value changed in the table: the dump in the master area and the title's " *".
void StoreChange(MasterSession& s) {
  Talvo& t = s.t;
  const bool packed = IsMatrix1000Family(s.View) ? PackMaster1000(t.library, t.master)
                                                 : PackMaster6(t.library, t.master);
  if (!packed) return;  // MayEdit has made sure of the layout
  t.library.LibraryModified = true;
  DrawTitleBar(t.ui, t.library, t.Settings);
}

// Runs an edit mode's keys, each recorded as the program's last key.
template <class State>
void RunEdit(const Mode<State>& mode, State& e) {
  Talvo& t = e.s.t;
  RecordLibraryStep(t, "master edit");
  RunKeyLoop(mode, e, {t.ui, &t.shell.LastKey, &t.shell.ExtendedKey});
}

void SendFromEdit(MasterSession& s) { SendMaster(s.t); }

// --- Master6Edit and GlobalEdit -----------------------------------------------------------------

int LineCount(const LineEditState& e, int column) {
  return static_cast<int>(e.lines.columns[column].items.size());
}
int LineItem(const LineEditState& e) { return e.lines.columns[e.column].items[e.line]; }

void DrawLineCursor(LineEditState& e, bool highlighted) {
  DrawMasterLine(e.s, e.lines, e.column, e.line, highlighted);
}

void LineValue(LineEditState& e, Keystroke k) {
  if (!MayEdit(e.s)) return;
  Talvo& t = e.s.t;
  const int item = LineItem(e);
  const bool m1000 = e.lines.view == MasterView::Global;
  MasterEntry& entry = m1000 ? t.master.Master1000Values[item] : t.master.Master6Values[item];
  const MasterForm form = (m1000 ? Master1000Descriptor(item) : Master6Descriptor(item)).Form;
  const auto v = ApplyValueKey(k, entry.Value, entry.Min, entry.Max,
                               form == MasterForm::Switch ? kSwitchKeys : kEntryKeys);
  if (v && SetMasterValue(entry, *v)) StoreChange(e.s);
}

// Up and Down run through the left column, then the right one, and round.
void LineUp(LineEditState& e, Keystroke) {
  if (e.line > 0) {
    --e.line;
    return;
  }
  e.column = 1 - e.column;
  e.line = LineCount(e, e.column) - 1;
}
void LineDown(LineEditState& e, Keystroke) {
  if (e.line + 1 < LineCount(e, e.column)) {
    ++e.line;
    return;
  }
  e.column = 1 - e.column;
  e.line = 0;
}
// Left and Right: the line in the same row of the other column, when it has one.
void LineAcross(LineEditState& e, Keystroke) {
  if (e.line < LineCount(e, 1 - e.column)) e.column = 1 - e.column;
}
void LineSend(LineEditState& e, Keystroke) { SendFromEdit(e.s); }
void LineMatrix1000(LineEditState& e, Keystroke) { Matrix1000Commands(e.s.t); }

// The value keys of the three value editors, in front of each editor's other keys: F1 to F8
// in pairs on the bar from column 40, with their steps as labels (+, =, - and 0 are not on
// the bar).
constexpr Keystroke kValueKeys[] = {
    FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4), FunctionKey(5),
    FunctionKey(6), FunctionKey(7), FunctionKey(8), PlainKey('+'), PlainKey('='),
    PlainKey('-'),  PlainKey('0')};
constexpr const char* kValueKeyBarTexts[] = {" -1",  " +1",  " -5",   " +5",   " -10",  " +10",
                                             " Min", " Max", nullptr, nullptr, nullptr, nullptr};
constexpr std::size_t kValueKeyCount = std::size(kValueKeys);

constexpr BarPlace ValueKeyPlace(std::size_t i) {
  if (!kValueKeyBarTexts[i]) return {};
  return {40 + 9 * static_cast<int>(i / 2), 1 + static_cast<int>(i % 2)};
}

template <class State, std::size_t N>
constexpr std::array<KeyBinding<State>, kValueKeyCount + N> WithValueKeys(
    void (*value)(State&, Keystroke), const KeyBinding<State> (&rest)[N]) {
  std::array<KeyBinding<State>, kValueKeyCount + N> table{};
  for (std::size_t i = 0; i < kValueKeyCount; ++i)
    table[i] = {.key = kValueKeys[i], .action = value, .bar = kValueKeyBarTexts[i],
                .barAt = ValueKeyPlace(i)};
  for (std::size_t i = 0; i < N; ++i) table[kValueKeyCount + i] = rest[i];
  return table;
}

// Esc's text is the exit line's; the arrows are not on the bar.
constexpr auto kMaster6EditKeys = WithValueKeys<LineEditState>(
    LineValue, {
                   {.key = ExtendedKey(scan::Up), .action = LineUp},
                   {.key = ExtendedKey(scan::Down), .action = LineDown},
                   {.key = ExtendedKey(scan::Left), .action = LineAcross},
                   {.key = ExtendedKey(scan::Right), .action = LineAcross},
                   {.key = PlainKey('S'), .action = LineSend, .bar = "Send Master",
                    .barAt = {3, 1}},
                   {.key = PlainKey(key::Esc), .help = kExitText, .leaves = true},
               });
constexpr auto kGlobalEditKeys = WithValueKeys<LineEditState>(
    LineValue, {
                   {.key = ExtendedKey(scan::Up), .action = LineUp},
                   {.key = ExtendedKey(scan::Down), .action = LineDown},
                   {.key = ExtendedKey(scan::Left), .action = LineAcross},
                   {.key = ExtendedKey(scan::Right), .action = LineAcross},
                   {.key = PlainKey('S'), .action = LineSend, .bar = "Send Master",
                    .barAt = {3, 1}},
                   {.key = PlainKey('X'), .action = LineMatrix1000, .bar = "Matrix-1000 Commands",
                    .barAt = {3, 2}},
                   {.key = PlainKey(key::Esc), .help = kExitText, .leaves = true},
               });

constexpr Mode<LineEditState> kMaster6EditMode =
    EditMode<LineEditState, DrawLineCursor>(kMaster6EditKeys, kBarAttr);
constexpr Mode<LineEditState> kGlobalEditMode =
    EditMode<LineEditState, DrawLineCursor>(kGlobalEditKeys, kBarAttr);

void LineEdit(MasterSession& s, const MasterLines& lines, const Mode<LineEditState>& mode) {
  if (HeldMasterOrExplain(s.t, "edit") == MasterLayout::None) return;
  Ui& ui = s.t.ui;
  const auto show = lines.view == MasterView::Global ? ShowGlobalView : ShowMaster6View;
  if (!EditableOrSaid(s, lines.view, show)) return;
  show(s);
  LineEditState e{s, lines};
  DrawKeyBar(mode, e, ui);
  DrawExitRow(ui, 3);
  RunEdit(mode, e);
  EndEdit(s, 3);
}

// --- PatchMapEdit -------------------------------------------------------------------------------

void DrawMapCursor(MapEditState& e, bool highlighted) {
  DrawPatchMapCell(e.s, e.row, e.out, highlighted);
}

void MapValue(MapEditState& e, Keystroke k) {
  if (!MayEdit(e.s)) return;
  MasterEntry& entry =
      e.s.t.master.Master6Values[e.out ? PatchMapOutEntry(e.row) : PatchMapInEntry(e.row)];
  const auto v = ApplyValueKey(k, entry.Value, 0, kPatchMapMax, kEntryKeys);
  if (!v || *v == entry.Value) return;
  entry.Value = static_cast<std::int16_t>(*v);
  StoreChange(e.s);
}

// Up and Down stay within the block of 20 rows; Right and Left run In, Out, then the next
// block's In (the last block's Out leads back to the first block).
void MapUp(MapEditState& e, Keystroke) { e.row = e.row % 20 == 0 ? e.row + 19 : e.row - 1; }
void MapDown(MapEditState& e, Keystroke) { e.row = e.row % 20 == 19 ? e.row - 19 : e.row + 1; }
void MapRight(MapEditState& e, Keystroke) {
  if (e.out) e.row = (e.row + 20) % kPatchMapRows;
  e.out = !e.out;
}
void MapLeft(MapEditState& e, Keystroke) {
  if (!e.out) e.row = (e.row + kPatchMapRows - 20) % kPatchMapRows;
  e.out = !e.out;
}
void MapSend(MapEditState& e, Keystroke) { SendFromEdit(e.s); }

constexpr auto kPatchMapEditKeys = WithValueKeys<MapEditState>(
    MapValue, {
                  {.key = ExtendedKey(scan::Up), .action = MapUp},
                  {.key = ExtendedKey(scan::Down), .action = MapDown},
                  {.key = ExtendedKey(scan::Left), .action = MapLeft},
                  {.key = ExtendedKey(scan::Right), .action = MapRight},
                  {.key = PlainKey('S'), .action = MapSend, .bar = "Send Master", .barAt = {3, 1}},
                  {.key = PlainKey(key::Esc), .help = kExitText, .leaves = true},
              });

constexpr Mode<MapEditState> kPatchMapEditMode =
    EditMode<MapEditState, DrawMapCursor>(kPatchMapEditKeys, kBarAttr);

// --- GroupEdit ----------------------------------------------------------------------------------

void DrawGroupCursor(GroupEditState& e, bool highlighted) {
  DrawGroupCell(e.s, e.cell, highlighted);
}

void EdgeTone(GroupEditState& e) { PlayTone(e.s.t.ui, 500, 2, 0); }

// The cell `cell` of the page, or its first cell when that cell would hold patch 1000 or
// more (the last page holds only 960 to 999).
int WithinPatches(const GroupEditState& e, int cell) {
  return GroupPageFirstPatch(e.s.GroupPageStart) + cell < kGroupPatchCount ? cell : 0;
}

void GroupToggle(GroupEditState& e, Keystroke) {
  if (!MayEdit(e.s)) return;
  const int patch = GroupPageFirstPatch(e.s.GroupPageStart) + e.cell;
  if (ToggleGroupFlag(e.s.t.master.Master1000Values, patch)) StoreChange(e.s);
}
void GroupHome(GroupEditState& e, Keystroke) { e.cell = 0; }
void GroupUp(GroupEditState& e, Keystroke) {
  if (e.cell == 0)
    EdgeTone(e);
  else
    --e.cell;
}
void GroupDown(GroupEditState& e, Keystroke) {
  if (e.cell == kGroupPagePatches - 1)
    EdgeTone(e);
  else
    e.cell = WithinPatches(e, e.cell + 1);
}
void GroupPageUp(GroupEditState& e, Keystroke) {
  if (e.cell < 8)
    EdgeTone(e);
  else
    e.cell -= 8;
}
void GroupPageDown(GroupEditState& e, Keystroke) {
  if (e.cell >= kGroupPagePatches - 8)
    EdgeTone(e);
  else
    e.cell = WithinPatches(e, e.cell + 8);
}

void DrawGroupFrame(MasterSession& s);

void GroupPage(GroupEditState& e, Keystroke) {
  e.s.GroupPageStart = NextGroupPageStart(e.s.GroupPageStart);
  DrawGroupFrame(e.s);
  e.cell = 0;
}
void GroupSend(GroupEditState& e, Keystroke) { SendFromEdit(e.s); }
void GroupMatrix1000(GroupEditState& e, Keystroke) { Matrix1000Commands(e.s.t); }

// The bar names the cursor keys and, in one item, the three keys that change a flag.
constexpr std::array<KeyBinding<GroupEditState>, 21> kGroupEditKeys{{
    // One item names the three keys; its bullet stands before the label, as a letter's does.
    {.key = FunctionKey(1), .action = GroupToggle, .bar = Cp437<"∙ Change Value">.c_str(),
     .barAt = {19, 2}, .barName = "F1 + - "},
    {.key = PlainKey('+'), .action = GroupToggle},
    {.key = PlainKey('='), .action = GroupToggle},
    {.key = PlainKey('-'), .action = GroupToggle},
    // The other value keys have no meaning for a flag.
    {.key = FunctionKey(2)},
    {.key = FunctionKey(3)},
    {.key = FunctionKey(4)},
    {.key = FunctionKey(5)},
    {.key = FunctionKey(6)},
    {.key = FunctionKey(7)},
    {.key = FunctionKey(8)},
    {.key = PlainKey('0')},
    {.key = ExtendedKey(scan::Home), .action = GroupHome, .bar = "", .barAt = {56, 1},
     .barName = "Home"},
    {.key = ExtendedKey(scan::Up), .action = GroupUp, .bar = "", .barAt = {47, 1},
     .barName = Cp437<"↑">.c_str()},
    {.key = ExtendedKey(scan::Down), .action = GroupDown, .bar = "", .barAt = {47, 2},
     .barName = Cp437<"↓">.c_str()},
    {.key = ExtendedKey(scan::PgUp), .action = GroupPageUp, .bar = "", .barAt = {50, 1},
     .barName = "PgUp"},
    {.key = ExtendedKey(scan::PgDn), .action = GroupPageDown, .bar = "", .barAt = {50, 2},
     .barName = "PgDn"},
    {.key = PlainKey('P'), .action = GroupPage, .bar = "Page Advance", .barAt = {3, 1}},
    // The bar offers Send Master here as in the other edit modes, and so it is.
    {.key = PlainKey('S'), .action = GroupSend, .bar = "Send Master", .barAt = {3, 2}},
    {.key = PlainKey('X'), .action = GroupMatrix1000, .bar = "Matrix-1000 Commands",
     .barAt = {19, 1}},
    {.key = PlainKey(key::Esc), .help = kExitText, .leaves = true},
}};

// Its bar is cleared in the key names' colour.
constexpr Mode<GroupEditState> kGroupEditMode =
    EditMode<GroupEditState, DrawGroupCursor>(kGroupEditKeys, kBarKeyAttr);

void DrawGroupFrame(MasterSession& s) {
  ShowGroupView(s);
  GroupEditState bar{s};  // the bar's labels do not depend on the cursor
  DrawKeyBar(kGroupEditMode, bar, s.t.ui);
  DrawExitRow(s.t.ui, 23);
}

}  // namespace

void Master6Edit(MasterSession& s) { LineEdit(s, Master6Lines(), kMaster6EditMode); }
void GlobalEdit(MasterSession& s) { LineEdit(s, GlobalLines(), kGlobalEditMode); }

void PatchMapEdit(MasterSession& s) {
  if (HeldMasterOrExplain(s.t, "edit") == MasterLayout::None) return;
  if (!EditableOrSaid(s, MasterView::PatchMap, ShowPatchMapView)) return;
  ShowPatchMapView(s);
  MapEditState e{s};
  DrawKeyBar(kPatchMapEditMode, e, s.t.ui);
  DrawExitRow(s.t.ui, 23);
  RunEdit(kPatchMapEditMode, e);
  EndEdit(s, 23);
}

void GroupEdit(MasterSession& s) {
  if (HeldMasterOrExplain(s.t, "edit") == MasterLayout::None) return;
  if (!EditableOrSaid(s, MasterView::Group, ShowGroupView)) return;
  DrawGroupFrame(s);
  GroupEditState e{s};
  RunEdit(kGroupEditMode, e);
  EndEdit(s, 23);
}

std::span<const KeyBinding<LineEditState>> Master6EditKeyBindings() { return kMaster6EditKeys; }
std::span<const KeyBinding<LineEditState>> GlobalEditKeyBindings() { return kGlobalEditKeys; }
std::span<const KeyBinding<MapEditState>> PatchMapEditKeyBindings() { return kPatchMapEditKeys; }
std::span<const KeyBinding<GroupEditState>> GroupEditKeyBindings() { return kGroupEditKeys; }

}  // namespace talvo
