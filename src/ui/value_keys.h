// The value keys every editor shares: F1 -1, F2 +1, F3 -5, F4 +5, F5 -10, F6 +10, F7 minimum,
// F8 maximum, + and = +1, - -1. An editor states its variations in ValueKeyOptions; the
// defaults are the plain set above with every result clamped into [min, max].
//
//   ValueKeyOptions opt;            // plain set, clamped
//   opt.zero = ZeroKey::IfInRange;  // 0 sets 0 when the range holds it
//   opt.average = true;             // F10 sets the range's middle
//   if (auto v = ApplyValueKey(k, value, lo, hi, opt)) value = *v;
#pragma once

#include <optional>

#include "ui/prompts.h"

namespace talvo {

// What the 0 key does.
enum class ZeroKey {
  kOff,        // not a value key
  kAlways,     // sets 0, then clamped like every other result
  kIfInRange,  // sets 0 when min <= 0 <= max, otherwise leaves the value as it is
};

// How results that leave the range come back into it.
enum class OutOfRange {
  kClamp,  // below min becomes min, above max becomes max
  kWrap,   // above max loses the range's size, below min gains it (99 + 1 gives 0)
};

struct ValueKeyOptions {
  bool functionKeys = true;  // F1 to F8
  bool plusMinus = true;     // +, = and -
  int plusMinusStep = 1;     // what + and = add and - takes away
  ZeroKey zero = ZeroKey::kOff;
  // F10 sets 0 when min + max is 0, otherwise min + max / 2 (truncating toward zero).
  bool average = false;
  // A two-state value (0 off, 1 on): +, =, F1, F3, F5 and F7 set 1; -, F2, F4, F6 and F8 set
  // 0; the 0 key (when on) is a value key that changes nothing.
  bool onOffSwitch = false;
  OutOfRange outOfRange = OutOfRange::kClamp;
};

// The new value for keystroke k on `value` with range [min, max], or nothing when k is not a
// value key under `options`. A value that was already out of range comes back into it on the
// first value key, even one that would not change it.
std::optional<int> ApplyValueKey(const Keystroke& k, int value, int min, int max,
                                 const ValueKeyOptions& options = {});

}  // namespace talvo
