// Small text helpers shared by the file screens: paths as the messages show them, the file a
// name typed at their prompts stands for, and the colour of the key letters of their menus.
// Small text helpers shared by the file screens: paths as the messages show them, file names
// in the screen's characters, and the colour of the key letters of their menu lines.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "ui/prompts.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace talvo {
struct Talvo;
}  // namespace talvo

namespace talvo::disk {

// LibraryDirectory followed by name, as every file message shows a file; a name that is a
// path of its own (from the command line) is shown as it is.
std::string ShownPath(const Talvo& t, std::string_view name);

// A file name as the screen can show it: the UTF-8 of the file system turned into the PC's
// characters, one cell a character; a character the PC has no glyph for, a control character
// and a byte that is no UTF-8 each become '?'.
std::string ScreenFileName(std::string_view name);

// The cause of a failed file operation in a few words, from the system's reason (an errno
// value, see Dos::LastSystemError): read-only, no space left, limit reached and the like.
// Empty for 0. writing: the failure was a save's, where no permission means read-only.
std::string FailureCauseText(int systemError, bool writing = false);

// The file a prompt's typed name stands for, in the current directory. Blanks around it go;
// its case stays. A name that ends in one of `accepted` (in any case) is kept as it is; one
// without any of the program's endings (.TAV, .TVM, .SYX, .MID) gets `added`. Nothing
// (nullopt) for a name the prompt refuses: empty, a path (a separator), a wildcard, one that
// starts with a dot (hidden, never listed) and one that ends in another kind's ending.
std::optional<std::string> TypedFileName(std::string_view typed,
                                         std::initializer_list<std::string_view> accepted,
                                         std::string_view added);

// The attribute of a menu line's key letters: keyAttr on a colour display; on a monochrome one
// they keep the line's attribute.
inline std::uint8_t KeyLetterAttr(Ui& ui, std::uint8_t keyAttr) {
  return ui.Mono() ? ui.con().TextAttr : keyAttr;
}

// Writes prefix, path and suffix at column x of line y of the current window without
// reaching its last column, where the console would wrap (and a one-line box scroll the line
// away): a long path keeps its end, the part that names the file, behind "...".
inline void WritePathLine(Ui& ui, int x, int y, std::string_view prefix, std::string_view path,
                          std::string_view suffix) {
  const int room = ui.con().TextWindow().Width() - x - static_cast<int>(prefix.size()) -
                   static_cast<int>(suffix.size());
  WriteAt(ui, x, y,
          std::string(prefix) + FitLeft(path, room > 0 ? static_cast<std::size_t>(room) : 0) +
              std::string(suffix));
}

}  // namespace talvo::disk
