// Text labels and value texts of the patch parameters, their parse, and the differences of two
// patch dumps.
#include "model/patch_text.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>

#include "model/params.h"

namespace talvo {
namespace {

// Lower case, blanks trimmed and runs of them made one: the form labels are compared in.
std::string Folded(std::string_view s) {
  std::string out;
  // A blank seen but not yet written. It goes out just before the next other character, so blanks
  // at the end are dropped, and those at the start never count because out is still empty: "  LFO
  // 1   Speed " becomes "lfo 1 speed".
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    // tolower is undefined for a negative char, hence the cast for characters above 127.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Drops the padding of list texts such as "On ". The result is a view into s and must not outlive
// it.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Stands for the blank entry 0 of the source and destination lists, which would otherwise leave
// nothing to read back. It has to stay in folded form, since ParseParamValue compares it with
// folded input.
constexpr std::string_view kBlankEntryText = "none";

struct LabelTables {
  std::array<std::string, kParamEntries> label;
  // Ascending, which is also the order in which DiffPatches reports.
  std::vector<int> parameters;
  std::vector<std::pair<std::string, int>> lookup;  // folded name -> entry, sorted
  std::array<int, kParamEntries> dumpByte{};        // parameter byte of each entry, -1 none
};

LabelTables BuildTables() {
  LabelTables t;
  // An entry that no dump byte maps to must not pass for byte 0.
  t.dumpByte.fill(-1);
  for (int b = 0; b < kPatchParamBytes; ++b) t.dumpByte[DumpEntry(b)] = b;
  for (int n = 0; n < kParamLabelCount; ++n) {
    const ParamInfo& info = ParamDescriptor(n);
    if (info.Label.empty()) continue;
    // A label used under several headings needs its heading: "Frequency" occurs three times, so
    // entry 0 becomes "DCO 1 Frequency". "Sync" occurs once and stays short.
    const int shared =
        static_cast<int>(std::count(ParamLabels.begin(), ParamLabels.end(), info.Label));
    t.label[n] = shared > 1 ? std::string(info.Group) + " " + std::string(info.Label)
                            : std::string(info.Label);
    t.parameters.push_back(n);
    t.lookup.emplace_back(Folded(t.label[n]), n);
    // A unique label is also found with its heading, so "DCO 1 Sync" works as well as "Sync".
    if (shared == 1)
      t.lookup.emplace_back(Folded(std::string(info.Group) + " " + std::string(info.Label)), n);
  }
  constexpr std::string_view kColumns[3] = {"Source", "Amount", "Destination"};
  for (int n = kFirstBusEntry; n <= kLastBusEntry; ++n) {
    const int bus = BusOfEntry(n);
    t.label[n] =
        "Matrix " + std::to_string(bus) + " " + std::string(kColumns[(n - kFirstBusEntry) % 3]);
    t.parameters.push_back(n);
    t.lookup.emplace_back(Folded(t.label[n]), n);
  }
  // ParamByLabel searches by halves and the check below compares neighbours; both need the order.
  std::sort(t.lookup.begin(), t.lookup.end());
  // One name, one parameter: a heading-qualified form must never be another's label.
  assert(std::adjacent_find(t.lookup.begin(), t.lookup.end(), [](const auto& x, const auto& y) {
           return x.first == y.first;
         }) == t.lookup.end());
  // 100 numbers less the four unassigned, plus 30 bus entries: 126.
  assert(static_cast<int>(t.parameters.size()) == kPatchParameterCount);
  return t;
}

// Built on the first call and unchanged afterwards, so spans and references into it stay valid.
const LabelTables& Tables() {
  static const LabelTables tables = BuildTables();
  return tables;
}

// from_chars takes no leading '+', so it is removed first. The whole text must be used up: "12x"
// gives nothing, and neither does a number too big for int.
std::optional<int> ParseInteger(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::span<const int> PatchParameters() { return Tables().parameters; }

const std::string& ParamTextLabel(int n) {
  static const std::string none;
  if (n < 0 || n >= kParamEntries) return none;
  return Tables().label[n];
}

std::optional<int> ParamByLabel(std::string_view label) {
  const auto& lookup = Tables().lookup;
  const std::string key = Folded(label);
  const auto at = std::lower_bound(lookup.begin(), lookup.end(), key,
                                   [](const auto& e, const std::string& k) { return e.first < k; });
  // lower_bound gives the first name not below the key, which may be a different one. A bare
  // "Frequency" is not in the table and ends here.
  if (at == lookup.end() || at->first != key) return std::nullopt;
  return at->second;
}

// Gives "On" for entry 9 at 1 and "none" for entry 100 at 0. An entry without a parameter stays
// empty.
std::string ParamTextValue(int n, int value) {
  const std::string text = ParamValueText(n, value);
  const std::string_view trimmed = TrimRight(text);
  if (trimmed.empty() && ParamDescriptor(n).Form != ValueForm::Nothing)
    return std::string(kBlankEntryText);
  return std::string(trimmed);
}

std::optional<int> ParseParamValue(int n, std::string_view text, std::string& why) {
  const ParamInfo& info = ParamDescriptor(n);
  const std::string_view value = Trim(text);
  const auto inRange = [&](int v) -> std::optional<int> {
    if (v >= info.Min && v <= info.Max) return v;
    why = std::to_string(v) + " is outside " + std::to_string(info.Min) + ".." +
          std::to_string(info.Max);
    return std::nullopt;
  };
  // Numbers come first, so a list parameter can be given by index too: "2" and "wave" both set
  // parameter 6 to 2.
  if (const auto number = ParseInteger(value)) return inRange(*number);
  const auto texts = ValueTexts(info.Form);
  const std::string folded = Folded(value);
  std::string choices;
  // A number's range may start below zero; its (empty) list must not be read there.
  const int end = std::min<int>(info.Max + 1, static_cast<int>(texts.size()));
  // Only texts within the range count. For parameter 6 the end is min(3 + 1, 5) = 4, so "Noise" is
  // refused and not offered among the choices.
  for (int v = std::max<int>(info.Min, 0); v < end; ++v) {
    std::string shown = Folded(texts[v]);
    if (shown.empty()) shown = kBlankEntryText;
    if (folded == shown) return v;
    if (!choices.empty()) choices += ", ";
    choices +=
        shown == kBlankEntryText ? std::string(kBlankEntryText) : std::string(TrimRight(texts[v]));
  }
  why = texts.empty() ? "'" + std::string(value) + "' is not a number"
                      : "'" + std::string(value) + "' is none of " + choices;
  return std::nullopt;
}

// The caller must pass a dump that reaches the checksum, as the assert is gone in release builds.
// The value is returned as stored, with no range check.
int DumpParamValue(std::span<const std::uint8_t> dump, int n) {
  assert(dump.size() >= kPatchChecksumOffset);
  if (n < 0 || n >= kParamEntries) return 0;
  const int b = Tables().dumpByte[n];
  if (b < 0) return 0;
  return ReadSignedDataByte(dump, kPatchParamOffset + 2 * static_cast<std::size_t>(b));
}

// Compares stored values, not their texts, and leaves the name to PatchNamesDiffer.
std::vector<ParamDifference> DiffPatches(std::span<const std::uint8_t> a,
                                         std::span<const std::uint8_t> b) {
  std::vector<ParamDifference> out;
  for (int n : PatchParameters()) {
    const int va = DumpParamValue(a, n), vb = DumpParamValue(b, n);
    if (va != vb) out.push_back({n, va, vb});
  }
  return out;
}

// The dump must reach at least kDumpNameOffset; subspan does not check.
std::string PatchDumpName(std::span<const std::uint8_t> dump) {
  PatchName name{};
  DecodeName(dump.subspan(kDumpNameOffset), name);
  return NameText(name);
}

bool PatchNamesDiffer(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return PatchDumpName(a) != PatchDumpName(b);
}

}  // namespace talvo
