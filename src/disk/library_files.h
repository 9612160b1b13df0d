// Library files (".TAV": one 30404-byte BankImage) and master files (".TVM": one 479-byte
// master dump): loading into the edit or the reference bank, saving under the current or a
// new name, and the prompts that go with them. Neither format has a header of its own: a
// library must start with the SysEx header F0 10 06, a master file must hold one whole
// master dump (F0 10 06 03, F7 where its format byte says it ends). Every file is opened in the
// current directory, which is the library directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "state/disk_state.h"
#include "model/library.h"
#include "platform/dos.h"

namespace talvo {

struct Talvo;

inline constexpr const char* kNotSavedName = "NOTSAVED.TAV";  // a library received whole
inline constexpr std::size_t kMasterFileSize = kMasterAreaSize;

// ".TVM" for master files, ".TAV" for library files: what typed names are given.
std::string_view FileExtension(FileKindValue kind);

// A plain DOS file name: 1 to 8 characters, each a letter, a digit or one of
// ! # $ % & ' ( ) - _ ^ { } ~ @ `, and when withExtension a dot and 1 to 3 more of them may
// follow. Nothing else passes: no blank, no wildcard, no path or redirection sign.
bool IsDosFileName(std::string_view name, bool withExtension);

// Opens name in the current directory for reading as a file of one BankImage record; false
// when the open fails or name is empty (or the single blank of "no name").
bool OpenLibraryFile(Talvo& t, const std::string& name, RecordFile& file);

// The DOS error box for a file that could not be opened: code, the name and what the system
// said of it.
void ReportOpenError(Talvo& t, int code, const std::string& name);

// Loads SelectedFile into bank (EditBank or the reference bank) and sets nameVar (LibraryName
// or ReferenceName) to it. Bank and nameVar change only when the whole record was read and
// its header passed; a failed load (no file, a short file, a bad header) leaves both exactly
// as they were. A load into the edit bank asks first about unsaved changes. The caller
// decodes the names of a successful load.
bool LoadBankFile(Talvo& t, BankImage& bank, std::string& nameVar);

// Asks about the unsaved changes of the edit bank ("Edit Buffer (NAME) has not been saved!")
// and saves them on Y. False when the user asked for the save and it failed: whatever was to
// replace the library (a load, a receive) must not go ahead then.
bool OfferToSaveChanges(Talvo& t);

// Judges the record just read (readFailed: the read reported an error): on failure nameVar
// becomes a single blank and "Invalid file format!" is shown. True when the load stands.
// LoadBankFile passes a name of its own, so that its nameVar is kept on failure.
bool CheckFileHeader(Talvo& t, std::span<const std::uint8_t> record, bool readFailed,
                     std::string& nameVar);

// Loads SelectedFile as a master file into MasterImage and the master area of EditBank, and
// makes it MasterFileName. A failed load (no file, a short file, no whole master dump) leaves
// MasterImage, the master area and MasterFileName exactly as they were.
bool LoadMasterFile(Talvo& t);

// Writes the library (or, for master files, the master area of EditBank) under name,
// replacing a file of that name without asking. The old file is replaced only once the new
// one is complete on disk; on any failure it stays as it was and the failure box is shown.
// A master area that holds no whole master dump is not saved (the loader would refuse it),
// nor a library that fails LibraryImageFault: the box names the cause and nothing is written.
bool SaveFile(Talvo& t, const std::string& name);

// Asks for a new name (nameVar: LibraryName, or MasterFileName for master files) and saves
// under it; nameVar keeps its old value unless the save succeeded.
void SaveFileAs(Talvo& t, std::string& nameVar);

// Reads a name at the cursor (ReadFileName: case kept, ended by Enter), checks it, adds the
// extension of FileKind when it has none and asks "Save as ... ?". Notes nameVar in PreviousFileName first and leaves it empty unless a valid name was
// typed. True when cancelled (Esc, an invalid name, or any answer but Y).
bool EnterFileName(Talvo& t, std::string& nameVar);

// After the library directory changed from oldDirectory: the library and the master file
// loaded keep their own place, so that a save goes back where each came from and the
// messages name the full path it will write. A name without a file (none yet, a library
// received whole) stays as it is.
void KeepFilePlaces(Talvo& t, const std::string& oldDirectory);

// Asks whether SelectedFile goes into the edit or the reference bank; sets LoadTarget.
// False on Esc.
bool AskLoadTarget(Talvo& t);

}  // namespace talvo
