// The shared value keys: each key of the plain set, the ends of the range, and each editor's
// variations (wrapping slot numbers, the 0 key, Average, on/off switches, + and - only).
#include <gtest/gtest.h>

#include <optional>

#include "ui/value_keys.h"

namespace talvo {
namespace {

// The flag set to true marks a function or arrow key, so the byte is a scan code. Ch leaves it
// false and the byte is a character. Without the flag Ch(';') and F1 would be the same key, since
// both carry 0x3B.
Keystroke Fn(std::uint8_t scan) { return {scan, true}; }
Keystroke Ch(char c) { return {static_cast<std::uint8_t>(c), false}; }

// An empty expected value means the key is no value key at all. That differs from a key which is
// taken but leaves the value alone, such as "- at min", which expects 0.
struct Case {
  const char* name;
  Keystroke key;
  int value, min, max;
  std::optional<int> expected;
};

// The rows share this one EXPECT, so the name is what tells which of them failed.
void Check(const Case& c, const ValueKeyOptions& options) {
  EXPECT_EQ(ApplyValueKey(c.key, c.value, c.min, c.max, options), c.expected) << c.name;
}

// F1 and F2 step by 1, F3 and F4 by 5, F5 and F6 by 10, and F7 and F8 jump to the ends. A step
// past an end stops there: 60 + 10 gives 63, and -61 - 5 gives -63.
TEST(ValueKeys, PlainSetStepsAndClampsAtBothEnds) {
  const Case cases[] = {
      {"F1", Fn(scan::F1), 30, 0, 63, 29},       {"F2", Fn(scan::F2), 30, 0, 63, 31},
      {"F3", Fn(scan::F3), 30, 0, 63, 25},       {"F4", Fn(scan::F4), 30, 0, 63, 35},
      {"F5", Fn(scan::F5), 30, 0, 63, 20},       {"F6", Fn(scan::F6), 30, 0, 63, 40},
      {"F7", Fn(scan::F7), 30, -63, 63, -63},    {"F8", Fn(scan::F8), 30, 0, 31, 31},
      {"+", Ch('+'), 30, 0, 63, 31},             {"=", Ch('='), 30, 0, 63, 31},
      {"-", Ch('-'), 30, 0, 63, 29},
      {"F2 at max", Fn(scan::F2), 63, 0, 63, 63}, {"F6 near max", Fn(scan::F6), 60, 0, 63, 63},
      {"F5 near min", Fn(scan::F5), 3, 0, 63, 0}, {"F3 near min", Fn(scan::F3), -61, -63, 63, -63},
      {"- at min", Ch('-'), 0, 0, 63, 0},
      {"out of range from a dump comes back", Fn(scan::F2), 200, 0, 63, 63},
      {"0 is off by default", Ch('0'), 30, 0, 63, std::nullopt},
      {"F10 is off by default", Fn(scan::F10), 30, 0, 63, std::nullopt},
      {"F9 is no value key", Fn(scan::F9), 30, 0, 63, std::nullopt},
      {"arrow is no value key", Fn(scan::Up), 30, 0, 63, std::nullopt},
      {"letter is no value key", Ch('A'), 30, 0, 63, std::nullopt},
      {"plain 0x3B is not F1", Ch(';'), 30, 0, 63, std::nullopt},
  };
  for (const Case& c : cases) Check(c, {});
}

// A step past one end carries on from the other, by the size of the range: 3 - 10 = -7, and -7 +
// 100 = 93. F7 and F8 still go to the ends.
TEST(ValueKeys, SlotNumbersWrapRoundAndZeroSetsTheFirst) {
  const ValueKeyOptions o{.zero = ZeroKey::kAlways, .outOfRange = OutOfRange::kWrap};
  const Case cases[] = {
      {"F5 from 3 of 0..99", Fn(scan::F5), 3, 0, 99, 93},
      {"F6 from 95 of 0..99", Fn(scan::F6), 95, 0, 99, 5},
      {"+ from 49 of 0..49", Ch('+'), 49, 0, 49, 0},
      {"- from 0 of 0..49", Ch('-'), 0, 0, 49, 49},
      {"F8 of splits", Fn(scan::F8), 7, 0, 49, 49},
      {"F7", Fn(scan::F7), 7, 0, 49, 0},
      {"0", Ch('0'), 7, 0, 49, 0},
  };
  for (const Case& c : cases) Check(c, o);
}

// A range from 0 with an odd maximum drops the half: 63 / 2 gives 31. With kIfInRange a 0 outside
// the range is still taken as a value key, so the result is the old 5 and not an empty one.
TEST(ValueKeys, AverageAndZeroOnlyInRange) {
  const ValueKeyOptions o{.zero = ZeroKey::kIfInRange, .average = true};
  const Case cases[] = {
      {"average 0..63", Fn(scan::F10), 5, 0, 63, 31},
      {"average 0..127", Fn(scan::F10), 5, 0, 127, 63},
      {"average 0..1", Fn(scan::F10), 1, 0, 1, 0},
      {"average -63..63", Fn(scan::F10), 5, -63, 63, 0},
      {"average 1..20", Fn(scan::F10), 5, 1, 20, 11},
      {"average 0..32", Fn(scan::F10), 5, 0, 32, 16},
      {"0 in range", Ch('0'), 5, -63, 63, 0},
      {"0 out of range leaves the value", Ch('0'), 5, 1, 20, 5},
  };
  for (const Case& c : cases) Check(c, o);
}

// Unlike kIfInRange, kAlways does change the value here: the 0 is pulled up to the minimum, 1.
TEST(ValueKeys, ZeroAlwaysIsClampedIntoTheRange) {
  Check({"0 of 1..20", Ch('0'), 5, 1, 20, 1}, {.zero = ZeroKey::kAlways});
}

// The odd function keys switch on and the even ones off, so F1 raises the value here although it
// lowers it in the plain set.
TEST(ValueKeys, OnOffSwitchSetsOnOrOff) {
  const ValueKeyOptions o{.zero = ZeroKey::kAlways, .onOffSwitch = true};
  const Case cases[] = {
      {"+", Ch('+'), 0, 0, 1, 1},          {"=", Ch('='), 0, 0, 1, 1},
      {"F1", Fn(scan::F1), 0, 0, 1, 1},    {"F3", Fn(scan::F3), 0, 0, 1, 1},
      {"F5", Fn(scan::F5), 0, 0, 1, 1},    {"F7", Fn(scan::F7), 0, 0, 1, 1},
      {"-", Ch('-'), 1, 0, 1, 0},          {"F2", Fn(scan::F2), 1, 0, 1, 0},
      {"F4", Fn(scan::F4), 1, 0, 1, 0},    {"F6", Fn(scan::F6), 1, 0, 1, 0},
      {"F8", Fn(scan::F8), 1, 0, 1, 0},    {"0 changes nothing", Ch('0'), 1, 0, 1, 1},
  };
  for (const Case& c : cases) Check(c, o);
}

// With the function keys off they give no result, while '=' still acts as '+'. The step of 10 is
// clamped too: 8995 + 10 = 9005 becomes 9000.
TEST(ValueKeys, PlusMinusOnlyWithTheirOwnStep) {
  const ValueKeyOptions o{.functionKeys = false, .plusMinusStep = 10};
  const Case cases[] = {
      {"+", Ch('+'), 250, 10, 9000, 260},
      {"- at min", Ch('-'), 10, 10, 9000, 10},
      {"+ near max", Ch('='), 8995, 10, 9000, 9000},
      {"F2 is off", Fn(scan::F2), 250, 10, 9000, std::nullopt},
      {"F8 is off", Fn(scan::F8), 250, 10, 9000, std::nullopt},
  };
  for (const Case& c : cases) Check(c, o);
}

}  // namespace
}  // namespace talvo
