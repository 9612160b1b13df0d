// State of the file commands: what kind of file they handle, where a load goes, the names.
#pragma once

#include <memory>
#include <string>

#include "model/library.h"

namespace talvo {

enum class FileKindValue { Library, Master };
enum class LoadTargetValue { EditBank, ReferenceBank, Ask };

struct DiskState {
  FileKindValue FileKind = FileKindValue::Library;
  LoadTargetValue LoadTarget = LoadTargetValue::EditBank;
  std::string SelectedFile = " ";
  std::string PreviousFileName = " ";
  std::string MasterFileName = " ";
  std::string ReferenceName = " ";
  std::unique_ptr<BankImage> ReferenceBank;  // obtained by bank mode on entry
};

}  // namespace talvo
