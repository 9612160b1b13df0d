#include "master/master_edit.h"

#include <array>
#include <cctype>
#include <iterator>

#include "midi/matrix1000_commands.h"
#include "talvo.h"
#include "ui/main_screen.h"
#include "ui/prompts.h"
#include "ui/value_keys.h"
#include "ui/window.h"

namespace talvo {

struct LineEditState {
  MasterSession& s;
  const MasterLines& lines;
  int column = 0;
  int line = 0;
  bool done = false;
};

struct MapEditState {
  MasterSession& s;
  int row = 0;
  bool out = false;  // on the "Out" value of the row, else on its "In"
  bool done = false;
};

struct GroupEditState {
  MasterSession& s;
  int cell = 0;
  bool done = false;
};

namespace {

constexpr char kSeparator = '\xF9';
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

struct BarItem {
  int x, y;
  const char* key;
  const char* text;
  bool separator = true;  // the value keys' texts follow their names directly ("F1 -1")
};

// Rows 24 and 25 cleared to `clearAttr`; each item's key name in white on brown, the
// separator (when it has one) and the text in black on brown.
void DrawEditBar(Ui& ui, std::uint8_t clearAttr, std::span<const BarItem> items) {
  Console& con = ui.con();
  con.Window(1, 24, kScreenColumns, 25);
  con.TextAttr = ui.Colour(clearAttr);
  con.ClrScr();
  con.Window(1, 1, kScreenColumns, kScreenRows);
  for (const BarItem& item : items) {
    Put(ui, item.x, item.y, item.key, ui.Colour(kBarKeyAttr));
    if (item.text)
      Put(ui, item.x + static_cast<int>(std::string_view(item.key).size()), item.y,
          (item.separator ? std::string(1, kSeparator) : std::string()) + item.text,
          ui.Colour(kBarAttr));
  }
}

constexpr BarItem kValueBar[] = {
    {3, 24, "S", "Send Master"},     {40, 24, "F1", " -1", false},  {40, 25, "F2", " +1", false},
    {49, 24, "F3", " -5", false},    {49, 25, "F4", " +5", false},  {58, 24, "F5", " -10", false},
    {58, 25, "F6", " +10", false},   {67, 24, "F7", " Min", false}, {67, 25, "F8", " Max", false},
};
constexpr BarItem kGlobalBar[] = {
    {3, 24, "S", "Send Master"},   {3, 25, "X", "Matrix-1000 Commands"},
    {40, 24, "F1", " -1", false},  {40, 25, "F2", " +1", false},
    {49, 24, "F3", " -5", false},  {49, 25, "F4", " +5", false},
    {58, 24, "F5", " -10", false}, {58, 25, "F6", " +10", false},
    {67, 24, "F7", " Min", false}, {67, 25, "F8", " Max", false},
};
constexpr BarItem kGroupBar[] = {
    {3, 24, "P", "Page Advance"},
    {3, 25, "S", "Send Master"},
    {19, 24, "X", "Matrix-1000 Commands"},
    {19, 25, "F1 + - ", " Change Value"},
    {47, 24, "\x18", nullptr},
    {47, 25, "\x19", nullptr},
    {50, 24, "PgUp", nullptr},
    {50, 25, "PgDn", nullptr},
    {56, 24, "Home", nullptr},
};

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

// After a value changed in the table: the dump in the master area and the title's " *".
void StoreChange(MasterSession& s) {
  Talvo& t = s.t;
  const bool packed = IsMatrix1000Family(s.View) ? PackMaster1000(t.library, t.master)
                                                 : PackMaster6(t.library, t.master);
  if (!packed) return;  // MayEdit has made sure of the layout
  t.library.LibraryModified = true;
  DrawTitleBar(t.ui, t.library, t.Settings);
}

// Reads one key for an edit mode: letters upper-cased, extended keys by their scan code.
Keystroke ReadEditKey(Talvo& t) {
  Keystroke k = ReadKeystroke(t.ui);
  if (!k.extended) k.code = static_cast<std::uint8_t>(std::toupper(k.code));
  t.shell.LastKey = k.code;
  t.shell.ExtendedKey = k.extended;
  return k;
}

template <class State>
void RunEditLoop(State& e, std::span<const KeyBinding<State>> table, void (*draw)(State&, bool)) {
  while (!e.done) {
    draw(e, true);
    const Keystroke k = ReadEditKey(e.s.t);
    draw(e, false);
    DispatchKey<State>(table, e, k, true);
  }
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
void LineEnd(LineEditState& e, Keystroke) { e.done = true; }

// The value keys of the three value editors, in front of each editor's other keys; the help
// of each is its text on the edit key bar (+, =, - and 0 are not on the bar).
constexpr Keystroke kValueKeys[] = {
    ExtendedKey(scan::F1), ExtendedKey(scan::F2), ExtendedKey(scan::F3), ExtendedKey(scan::F4),
    ExtendedKey(scan::F5), ExtendedKey(scan::F6), ExtendedKey(scan::F7), ExtendedKey(scan::F8),
    PlainKey('+'),         PlainKey('='),         PlainKey('-'),         PlainKey('0')};
constexpr const char* kValueKeyBarTexts[] = {" -1",  " +1",  " -5",   " +5",   " -10",  " +10",
                                             " Min", " Max", nullptr, nullptr, nullptr, nullptr};
constexpr std::size_t kValueKeyCount = std::size(kValueKeys);

template <class State, std::size_t N>
constexpr std::array<KeyBinding<State>, kValueKeyCount + N> WithValueKeys(
    void (*value)(State&, Keystroke), const KeyBinding<State> (&rest)[N]) {
  std::array<KeyBinding<State>, kValueKeyCount + N> table{};
  for (std::size_t i = 0; i < kValueKeyCount; ++i)
    table[i] = {kValueKeys[i], false, value, kValueKeyBarTexts[i]};
  for (std::size_t i = 0; i < N; ++i) table[kValueKeyCount + i] = rest[i];
  return table;
}

// Help texts are what the edit key bar (or the exit line) shows beside each key; the arrows
// are not on the bar.
constexpr auto kMaster6EditKeys = WithValueKeys<LineEditState>(
    LineValue, {
                   {ExtendedKey(scan::Up), false, LineUp, nullptr},
                   {ExtendedKey(scan::Down), false, LineDown, nullptr},
                   {ExtendedKey(scan::Left), false, LineAcross, nullptr},
                   {ExtendedKey(scan::Right), false, LineAcross, nullptr},
                   {PlainKey('S'), false, LineSend, "Send Master"},
                   {PlainKey(key::Esc), false, LineEnd, kExitText},
               });
constexpr auto kGlobalEditKeys = WithValueKeys<LineEditState>(
    LineValue, {
                   {ExtendedKey(scan::Up), false, LineUp, nullptr},
                   {ExtendedKey(scan::Down), false, LineDown, nullptr},
                   {ExtendedKey(scan::Left), false, LineAcross, nullptr},
                   {ExtendedKey(scan::Right), false, LineAcross, nullptr},
                   {PlainKey('S'), false, LineSend, "Send Master"},
                   {PlainKey('X'), false, LineMatrix1000, "Matrix-1000 Commands"},
                   {PlainKey(key::Esc), false, LineEnd, kExitText},
               });

void LineEdit(MasterSession& s, const MasterLines& lines,
              std::span<const KeyBinding<LineEditState>> table, std::span<const BarItem> bar) {
  if (HeldMasterOrExplain(s.t, "edit") == MasterLayout::None) return;
  Ui& ui = s.t.ui;
  if (lines.view == MasterView::Global)
    ShowGlobalView(s);
  else
    ShowMaster6View(s);
  DrawEditBar(ui, kBarAttr, bar);
  DrawExitRow(ui, 3);
  LineEditState e{s, lines};
  RunEditLoop<LineEditState>(e, table, DrawLineCursor);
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
void MapEnd(MapEditState& e, Keystroke) { e.done = true; }

constexpr auto kPatchMapEditKeys =
    WithValueKeys<MapEditState>(MapValue, {
                                              {ExtendedKey(scan::Up), false, MapUp, nullptr},
                                              {ExtendedKey(scan::Down), false, MapDown, nullptr},
                                              {ExtendedKey(scan::Left), false, MapLeft, nullptr},
                                              {ExtendedKey(scan::Right), false, MapRight, nullptr},
                                              {PlainKey('S'), false, MapSend, "Send Master"},
                                              {PlainKey(key::Esc), false, MapEnd, kExitText},
                                          });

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

void DrawGroupFrame(MasterSession& s) {
  ShowGroupView(s);
  DrawEditBar(s.t.ui, kBarKeyAttr, kGroupBar);
  DrawExitRow(s.t.ui, 23);
}

void GroupPage(GroupEditState& e, Keystroke) {
  e.s.GroupPageStart = NextGroupPageStart(e.s.GroupPageStart);
  DrawGroupFrame(e.s);
  e.cell = 0;
}
void GroupSend(GroupEditState& e, Keystroke) { SendFromEdit(e.s); }
void GroupMatrix1000(GroupEditState& e, Keystroke) { Matrix1000Commands(e.s.t); }
void GroupEnd(GroupEditState& e, Keystroke) { e.done = true; }

constexpr KeyBinding<GroupEditState> kGroupEditKeys[] = {
    {ExtendedKey(scan::F1), false, GroupToggle, " Change Value"},
    {PlainKey('+'), false, GroupToggle, nullptr},
    {PlainKey('='), false, GroupToggle, nullptr},
    {PlainKey('-'), false, GroupToggle, nullptr},
    // The other value keys have no meaning for a flag.
    {ExtendedKey(scan::F2), false, nullptr, nullptr},
    {ExtendedKey(scan::F3), false, nullptr, nullptr},
    {ExtendedKey(scan::F4), false, nullptr, nullptr},
    {ExtendedKey(scan::F5), false, nullptr, nullptr},
    {ExtendedKey(scan::F6), false, nullptr, nullptr},
    {ExtendedKey(scan::F7), false, nullptr, nullptr},
    {ExtendedKey(scan::F8), false, nullptr, nullptr},
    {PlainKey('0'), false, nullptr, nullptr},
    {ExtendedKey(scan::Home), false, GroupHome, "Home"},
    {ExtendedKey(scan::Up), false, GroupUp, "\x18"},
    {ExtendedKey(scan::Down), false, GroupDown, "\x19"},
    {ExtendedKey(scan::PgUp), false, GroupPageUp, "PgUp"},
    {ExtendedKey(scan::PgDn), false, GroupPageDown, "PgDn"},
    {PlainKey('P'), false, GroupPage, "Page Advance"},
    // The bar offers Send Master here as in the other edit modes, and so it is.
    {PlainKey('S'), false, GroupSend, "Send Master"},
    {PlainKey('X'), false, GroupMatrix1000, "Matrix-1000 Commands"},
    {PlainKey(key::Esc), false, GroupEnd, kExitText},
};

}  // namespace

void Master6Edit(MasterSession& s) { LineEdit(s, Master6Lines(), kMaster6EditKeys, kValueBar); }
void GlobalEdit(MasterSession& s) { LineEdit(s, GlobalLines(), kGlobalEditKeys, kGlobalBar); }

void PatchMapEdit(MasterSession& s) {
  if (HeldMasterOrExplain(s.t, "edit") == MasterLayout::None) return;
  ShowPatchMapView(s);
  DrawEditBar(s.t.ui, kBarAttr, kValueBar);
  DrawExitRow(s.t.ui, 23);
  MapEditState e{s};
  RunEditLoop<MapEditState>(e, kPatchMapEditKeys, DrawMapCursor);
  EndEdit(s, 23);
}

void GroupEdit(MasterSession& s) {
  if (HeldMasterOrExplain(s.t, "edit") == MasterLayout::None) return;
  DrawGroupFrame(s);
  GroupEditState e{s};
  RunEditLoop<GroupEditState>(e, kGroupEditKeys, DrawGroupCursor);
  EndEdit(s, 23);
}

std::span<const KeyBinding<LineEditState>> Master6EditKeyBindings() { return kMaster6EditKeys; }
std::span<const KeyBinding<LineEditState>> GlobalEditKeyBindings() { return kGlobalEditKeys; }
std::span<const KeyBinding<MapEditState>> PatchMapEditKeyBindings() { return kPatchMapEditKeys; }
std::span<const KeyBinding<GroupEditState>> GroupEditKeyBindings() { return kGroupEditKeys; }

}  // namespace talvo
