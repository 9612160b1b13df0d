// The four views of master mode over the master area of the library -- the Matrix-6 master,
// its patch map, the Matrix-1000 master/global and its group flags -- their items (the lines,
// map cells and group cells the edit modes put a cursor on) and Send Master. A view shows what the value tables hold; it never changes the master area.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "model/master_params.h"

namespace talvo {

struct Talvo;

enum class MasterView : std::uint8_t { Master6, PatchMap, Global, Group };

// The Matrix-6 family (master and patch map) and the Matrix-1000 family (global and group):
// several keys act by family.
constexpr bool IsMatrix1000Family(MasterView view) {
  return view == MasterView::Global || view == MasterView::Group;
}
// The layout a view decodes and edits the master area in.
constexpr MasterLayout LayoutOfView(MasterView view) {
  return IsMatrix1000Family(view) ? MasterLayout::Matrix1000 : MasterLayout::Matrix6;
}

// What master mode keeps while it runs: the view on screen and the first data byte of the
// group page. Both start afresh on every entry.
struct MasterSession {
  Talvo& t;
  MasterView View = MasterView::Master6;
  int GroupPageStart = kFirstGroupByte;
};

// The two columns of a line view (the Matrix-6 master, the global view): each line shows one
// value table entry, its label from `x` and its value from `valueX`, on rows from firstRow.
struct MasterLineColumn {
  int x;
  int valueX;
  std::span<const std::uint8_t> items;  // Matrix-6 entries or Matrix-1000 data bytes
};
struct MasterLines {
  MasterView view;
  int firstRow;
  std::array<MasterLineColumn, 2> columns;
};
const MasterLines& Master6Lines();
const MasterLines& GlobalLines();

void ShowMaster6View(MasterSession& s);
void ShowPatchMapView(MasterSession& s);
void ShowGlobalView(MasterSession& s);
void ShowGroupView(MasterSession& s);
// The view of the held format: the global view for a Matrix-1000 dump, else the Matrix-6 one.
void ShowHeldView(MasterSession& s);

// One item plain or under the cursor.
void DrawMasterLine(MasterSession& s, const MasterLines& lines, int column, int line,
                    bool highlighted);
void DrawPatchMapCell(MasterSession& s, int row, bool out, bool highlighted);
// cell: 0 .. patches on the page - 1, column by column, 20 to a column.
void DrawGroupCell(MasterSession& s, int cell, bool highlighted);
inline constexpr int kGroupColumnCells = 20;

// The held master's layout, or None after telling the user that there is no master dump to
// `what` ("edit", "send") and how to get one.
MasterLayout HeldMasterOrExplain(Talvo& t, const char* what);

// Sends the held master dump as stored: 351 bytes for a Matrix-1000 dump, 479 for a Matrix-6
// one, with the completion tone only when the interface took it all. An area that holds no
// whole master dump is not sent.
void SendMaster(Talvo& t);

// The master file name a library name gives: its name part (at most 8 characters, up to the
// first dot) with ".TVM".
std::string DefaultMasterFileName(const std::string& libraryName);

}  // namespace talvo
