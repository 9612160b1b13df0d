// The named glyphs and the compile-time UTF-8 to CP437 literals agree with the character set
// the terminal shows: each name is the byte its character is drawn from, and a literal comes
// back from the screen as it was written in the source.
#include "platform/glyphs.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace talvo {
namespace {

TEST(Glyphs, EveryNamedGlyphIsTheByteItsCharacterIsShownFrom) {
  for (const glyph_detail::Mapping& m : glyph_detail::kTable) {
    const auto byte = static_cast<std::uint8_t>(m.cp437);
    EXPECT_EQ(Cp437ToUnicode(byte), m.unicode) << std::hex << int(byte);
    EXPECT_EQ(UnicodeToCp437(m.unicode), byte) << std::hex << int(byte);
  }
}

TEST(Glyphs, ALiteralReadsBackFromTheScreenAsWritten) {
  constexpr std::string_view kText = "╔═╗ ║►║ ╚═╝ ↑↓→← «»█∙ Plain text";
  constexpr auto stored = Cp437<"╔═╗ ║►║ ╚═╝ ↑↓→← «»█∙ Plain text">;
  // One byte a character, and a terminating zero for c_str().
  EXPECT_EQ(stored.view().size(), 32u);
  EXPECT_EQ(stored.c_str()[stored.view().size()], '\0');
  EXPECT_EQ(Cp437ToUtf8(stored.view()), kText);
}

}  // namespace
}  // namespace talvo
