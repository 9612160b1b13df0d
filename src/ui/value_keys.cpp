/*
 * Turns a keystroke into a new value in two stages: a lookup that computes the result without
 * regard to the range, then a step that wraps it if asked and clamps it. An empty result passes
 * through both untouched, so a caller can tell a key that means nothing here from a value key that
 * left the number alone.
 */
#include "ui/value_keys.h"

#include <algorithm>

namespace talvo {
namespace {

std::optional<int> FunctionKey(std::uint8_t code, int value, int min, int max) {
  switch (code) {
    case scan::F1: return value - 1;
    case scan::F2: return value + 1;
    case scan::F3: return value - 5;
    case scan::F4: return value + 5;
    case scan::F5: return value - 10;
    case scan::F6: return value + 10;
    case scan::F7: return min;
    case scan::F8: return max;
    default: return std::nullopt;
  }
}

std::optional<int> Raw(const Keystroke& k, int value, int min, int max,
                       const ValueKeyOptions& o) {
  if (k.extended) {
    // Tested before functionKeys, so F10 works even where F1 to F8 are off. A range balanced
    // around zero has its own case: -50 to 50 would otherwise give -50 + 25 = -25.
    if (k.code == scan::F10 && o.average) return min + max == 0 ? 0 : min + max / 2;
    if (!o.functionKeys) return std::nullopt;
    if (o.onOffSwitch) {
      switch (k.code) {
        case scan::F1: case scan::F3: case scan::F5: case scan::F7: return 1;
        case scan::F2: case scan::F4: case scan::F6: case scan::F8: return 0;
        default: return std::nullopt;
      }
    }
    return FunctionKey(k.code, value, min, max);
  }
  if (k.code == '0') {
    if (o.zero == ZeroKey::kOff) return std::nullopt;
    if (o.onOffSwitch) return value;
    if (o.zero == ZeroKey::kIfInRange && !(min <= 0 && 0 <= max)) return value;
    return 0;
  }
  if (!o.plusMinus) return std::nullopt;
  if (k.code == '+' || k.code == '=') return o.onOffSwitch ? 1 : value + o.plusMinusStep;
  if (k.code == '-') return o.onOffSwitch ? 0 : value - o.plusMinusStep;
  return std::nullopt;
}

}  // namespace

std::optional<int> ApplyValueKey(const Keystroke& k, int value, int min, int max,
                                 const ValueKeyOptions& options) {
  std::optional<int> v = Raw(k, value, min, max, options);
  if (!v) return v;
  if (options.outOfRange == OutOfRange::kWrap) {
    // On 0 to 99 the size is 100: 95 + 10 = 105 becomes 5, and 0 - 5 = -5 becomes 95.
    const int size = max - min + 1;
    if (*v > max) *v -= size;
    if (*v < min) *v += size;
  }
  // Clamped in any case: a wrap by one size cannot bring back a step larger than the range.
  return std::clamp(*v, min, std::max(min, max));
}

}  // namespace talvo
