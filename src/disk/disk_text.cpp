/*
 * Carries file names between the file system, the prompts and the screen. ShownPath builds the
 * path a message shows, TypedFileName turns what was typed into a file name or refuses it, and
 * ScreenFileName decodes UTF-8 into the PC's characters. They share no state and change nothing;
 * only ShownPath reads a setting.
 */
#include "disk/disk_text.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/cp437.h"
#include "talvo.h"

namespace talvo::disk {

// Nothing is put between the two parts, so LibraryDirectory must already end in a separator, as
// ChangePath leaves it.
std::string ShownPath(const Talvo& t, std::string_view name) {
  if (!name.empty() && name.front() == Dos::kSeparator) return std::string(name);
  return t.Settings.LibraryDirectory + std::string(name);
}

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<long>(ending.size()),
                    [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) ==
                                                std::toupper(static_cast<unsigned char>(b)); });
}

}  // namespace

std::optional<std::string> TypedFileName(std::string_view typed,
                                         std::initializer_list<std::string_view> accepted,
                                         std::string_view added) {
  const auto first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  // The name must stay a plain name in the library directory: no path, no wildcard.
  if (name.front() == '.' || name.find_first_of("/\\*?") != std::string_view::npos)
    return std::nullopt;
  // The accepted endings come first because the list below holds them too. With .TAV accepted and
  // added, "bank1" becomes "bank1.TAV", "bank1.tav" stays and "bank1.syx" is refused.
  for (std::string_view ending : accepted)
    if (EndsWithIgnoringCase(name, ending)) return std::string(name);
  // A file of one kind is never written under another kind's name.
  for (std::string_view ending : {".TAV", ".TVM", ".SYX", ".MID"})
    if (EndsWithIgnoringCase(name, ending)) return std::nullopt;
  return std::string(name) + std::string(added);
}

std::string ScreenFileName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
      out += lead < 0x20 || lead == 0x7F ? '?' : static_cast<char>(lead);
      ++i;
      continue;
    }
    // A lead byte, then its continuation bytes; a broken sequence is one '?' a byte.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. C3 A9 gives
    // 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> length);
    bool valid = length > 1 && lead < 0xF8 && i + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Only the lead byte is skipped, so the next byte is decoded afresh: C3 41 becomes "?A".
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    const std::optional<std::uint8_t> shown = c >= 0x80 ? UnicodeToCp437(c) : std::nullopt;
    out += shown ? static_cast<char>(*shown) : '?';
    i += length;
  }
  return out;
}

std::string FailureCauseText(int systemError, bool writing) {
  return SystemErrorText(systemError, writing);
}

}  // namespace talvo::disk
