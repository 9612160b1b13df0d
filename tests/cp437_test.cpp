#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace talvo {
namespace {

TEST(Cp437, GlyphsTheProgramDrawsWith) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x10, "►"}, {0x11, "◄"}, {0x18, "↑"},
      {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"}, {0x7F, "⌂"}, {0x20, " "}, {0x41, "A"},
      {0x7E, "~"}, {0x82, "é"}, {0xA8, "¿"}, {0xAE, "«"}, {0xAF, "»"}, {0xB0, "░"},
      {0xB3, "│"}, {0xBA, "║"}, {0xBB, "╗"}, {0xBC, "╝"}, {0xC4, "─"}, {0xC8, "╚"},
      {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xF9, "∙"},
      {0xFA, "·"}, {0xFE, "■"}, {0x00, " "}, {0xFF, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Utf8(c.byte), c.utf8) << std::hex << int(c.byte);
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

TEST(Cp437, EveryByteIsOnePrintableCharacterAndTheMappingIsOneToOne) {
  // No byte may reach the terminal as a control character, and no two bytes (other than the
  // blanks 00h, 20h, FFh) may look alike, or the screen would lie about what it holds.
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(c, U' ') << b;
    EXPECT_FALSE(c >= 0x7F && c < 0xA0) << b;
    if (b == 0x00 || b == 0xFF) {
      EXPECT_EQ(c, U' ');
      continue;
    }
    EXPECT_TRUE(seen.insert(c).second) << "duplicate glyph for " << b;
    // And back: what a UTF-8 terminal sends for the glyph is the byte again.
    EXPECT_EQ(UnicodeToCp437(c), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b)))
        << b;
  }
}

TEST(Cp437, CharactersOutsideTheSetHaveNoByte) {
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x1F600), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\n'), std::nullopt);
}

TEST(Cp437, Utf8EncoderCoversEveryLength) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0xE9, "\xC3\xA9"},
      {0x2550, "\xE2\x95\x90"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},    // a lone surrogate is no character
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const Case& c : cases) {
    std::string out = "x";
    AppendUtf8(out, c.c);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(Cp437, RowTextOfAFrame) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xCD\xBB \xAF" "F1\xF9Help\xAE"), "╔══╗ »F1∙Help«");
}

}  // namespace
}  // namespace talvo
