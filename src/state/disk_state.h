// State of the file commands: what kind of file they handle, where a load goes, the names,
// and the file list of the browser while it is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/library.h"

namespace talvo {

enum class FileKindValue { Library, Master };
enum class LoadTargetValue { EditBank, ReferenceBank, Ask };

// The highlighted entry of the file list (numbered from 1) and where it is on the screen.
struct FileCursorRecord {
  int Entry = 1;
  int Column = 7;  // 7, 19, 31, 43, 55 or 67
  int Row = 4;     // screen row, 4 onwards
};

struct DiskState {
  FileKindValue FileKind = FileKindValue::Library;
  LoadTargetValue LoadTarget = LoadTargetValue::EditBank;
  std::string SelectedFile = " ";
  std::string PreviousFileName = " ";
  std::string MasterFileName = " ";
  std::string ReferenceName = " ";
  std::unique_ptr<BankImage> ReferenceBank;  // obtained by bank mode on entry
  bool QuickSaveAsks = false;  // after an import: Quick Save asks for a .TAV name
  bool ListingSysEx = false;   // the browser lists .SYX and .MID files for an import

  // The browser: rebuilt by every ListFiles.
  static constexpr int kMaxFiles = 96;
  std::string FilePattern = "*.TAV";
  std::vector<std::string> FileList;  // entry k is FileList[k - 1], as the directory spells it
  int RowsPerColumn = 0;
  FileCursorRecord FileCursor;
};

}  // namespace talvo
