// Whole-unit backup, verify and restore in the editor (the Matrix-1000 commands menu): the
// folder, library and bank asked in the program's prompts, a progress box that follows the
// dumps as they arrive, Esc that stops between dumps (the unit is unlocked on every way out),
// and a closing report of what was written, which slots differ or what was refused.
#pragma once

#include <string>

namespace talvo {

struct Talvo;

void UnitBackupScreen(Talvo& t);
void UnitVerifyScreen(Talvo& t);
void UnitRestoreScreen(Talvo& t);

// The folder a backup of today goes to by default: BACKUP-YYYYMMDD under the library directory.
std::string DefaultBackupFolder();

}  // namespace talvo
