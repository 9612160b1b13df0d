/*
 * Turns typed conditions into tests on parameter values and puts what was found into words.
 * ParseCondition splits a text into name, operator and value, and ParamEntryByName finds the entry
 * behind the name. Search hands the conditions to the index as one test, then words each hit and
 * looks up its ROM place. Values are read in two ways that must agree: DumpValue takes them from a
 * whole dump, HoldsValue from the plain data bytes the index supplies. Nothing is kept between
 * calls.
 */
#include "index/index_query.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <functional>

#include "model/library.h"
#include "model/params.h"

namespace talvo {
namespace {

// ParamEntryByName tries these before the labels, so an alias wins over a label that reads the
// same.
constexpr std::array<ParamAlias, 8> kAliases{{
    {"cutoff", 21},
    {"res", 24},
    {"volume", 27},
    {"detune", 12},
    {"porta", 44},
    {"env1 attack", 51},
    {"env2 attack", 61},
    {"env3 attack", 71},
}};

// Lower case, blanks left out: "Env 1 Attack" and "env1attack" are one name.
std::string Key(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Indexed by an entry's distance from kFirstBusEntry modulo 3, so the order must be that of the
// entries within a bus: distance 4 gives 4 % 3 = 1, an Amount.
constexpr std::array<std::string_view, 3> kBusParts{"Source", "Amount", "Dest"};

// Every name an entry answers to (keys as Key makes them).
std::vector<std::string> NamesOf(int n) {
  std::vector<std::string> names;
  const ParamInfo& p = ParamDescriptor(n);
  if (n >= kFirstBusEntry && n <= kLastBusEntry) {
    const std::string bus = "mod" + std::to_string(BusOfEntry(n) + 1);
    const std::string_view part = kBusParts[static_cast<std::size_t>((n - kFirstBusEntry) % 3)];
    names.push_back(Key(bus + std::string(part)));
    if (part == "Dest") names.push_back(Key(bus + "destination"));
    return names;
  }
  // Without this, an entry with no label would answer to its bare section heading.
  if (p.Label.empty()) return names;
  names.push_back(Key(std::string(p.Group) + std::string(p.Label)));
  std::string_view group = p.Group;
  // For "VCF/VCA" and "Frequency" this loop adds "vcffrequency", and the line after it
  // "vcafrequency", since the loop takes only parts that end in a slash. A group with no slash
  // stays whole, and the comparison keeps its name from being added twice.
  for (std::size_t slash; (slash = group.find('/')) != std::string_view::npos;) {
    names.push_back(Key(std::string(group.substr(0, slash)) + std::string(p.Label)));
    group.remove_prefix(slash + 1);
  }
  if (group != p.Group) names.push_back(Key(std::string(group) + std::string(p.Label)));
  return names;
}

bool LabelUnique(int n) {
  const std::string label = Key(ParamDescriptor(n).Label);
  if (label.empty()) return false;
  for (int m = 0; m < kParamLabelCount; ++m)
    if (m != n && Key(ParamDescriptor(m).Label) == label) return false;
  return true;
}

// True only when all of s is one number that fits an int: "10x" fails because reading stops early,
// an empty text or an overflow by the error code. from_chars accepts a minus but no plus, so the
// plus is dropped first. value may be written even when the answer is false.
bool Parses(std::string_view s, int& value) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::span<const ParamAlias> ParamAliases() { return kAliases; }

int ParamEntryByName(std::string_view name, std::string* error) {
  const std::string key = Key(name);
  std::vector<int> found;
  for (const ParamAlias& a : kAliases)
    if (Key(a.alias) == key) return a.entry;
  for (int n = 0; n < kParamEntries; ++n) {
    // One flag for each entry, so an entry that answers both by its label and by a name with its
    // heading is counted once and stays a single match.
    bool match = LabelUnique(n) && Key(ParamDescriptor(n).Label) == key;
    for (const std::string& other : NamesOf(n)) match = match || other == key;
    if (match) found.push_back(n);
  }
  if (found.size() == 1) return found.front();
  // A label several sections share names none of them alone: the user is told which.
  if (found.empty())
    for (int n = 0; n < kParamLabelCount; ++n)
      if (!key.empty() && Key(ParamDescriptor(n).Label) == key) found.push_back(n);
  // found now holds either several full matches or the entries that share the bare label. Three
  // are written "A, B or C", two "A or B".
  if (error) {
    if (found.empty()) {
      *error = "no parameter is called \"" + std::string(name) + "\"";
    } else {
      *error = "\"" + std::string(name) + "\" could be";
      for (std::size_t i = 0; i < found.size(); ++i)
        *error += (i == 0 ? " " : i + 1 == found.size() ? " or " : ", ") + ParamName(found[i]);
    }
  }
  return -1;
}

std::string ParamName(int n) {
  if (n >= kFirstBusEntry && n <= kLastBusEntry)
    return "Mod " + std::to_string(BusOfEntry(n) + 1) + " " +
           std::string(kBusParts[static_cast<std::size_t>((n - kFirstBusEntry) % 3)]);
  const ParamInfo& p = ParamDescriptor(n);
  return std::string(p.Group) + " " + std::string(p.Label);
}

std::optional<Condition> ParseCondition(std::string_view text, std::string* error) {
  text = Trim(text);
  std::string name;
  std::string_view rest;
  // Quotes let a name hold an operator character, because the operator is looked for only behind
  // the closing quote.
  if (!text.empty() && text.front() == '"') {
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) {
      if (error) *error = "no closing quote in: " + std::string(text);
      return std::nullopt;
    }
    name = text.substr(1, close - 1);
    rest = Trim(text.substr(close + 1));
  } else {
    // rest keeps the operator in front for the table below: "cutoff <= 10" gives "cutoff" and "<=
    // 10".
    const std::size_t op = text.find_first_of("<>=!");
    if (op == std::string_view::npos) {
      if (error) *error = "no comparison (< <= = != >= >) in: " + std::string(text);
      return std::nullopt;
    }
    name = Trim(text.substr(0, op));
    rest = text.substr(op);
  }
  struct Op {
    std::string_view text;
    Compare op;
  };
  // Two-character operators first, so that "<=" is not read as "<" and "=10".
  constexpr std::array<Op, 7> kOps{{{"<=", Compare::LessEqual},
                                    {">=", Compare::GreaterEqual},
                                    {"!=", Compare::NotEqual},
                                    {"==", Compare::Equal},
                                    {"<", Compare::Less},
                                    {">", Compare::Greater},
                                    {"=", Compare::Equal}}};
  Condition c;
  bool haveOp = false;
  for (const Op& o : kOps) {
    if (rest.starts_with(o.text)) {
      c.op = o.op;
      rest = Trim(rest.substr(o.text.size()));
      haveOp = true;
      break;
    }
  }
  // Met by a quoted name with no operator after it, and by a "!" without "=", which the search
  // above stops at but the table does not hold.
  if (!haveOp) {
    if (error) *error = "no comparison (< <= = != >= >) in: " + std::string(text);
    return std::nullopt;
  }
  // The name is settled before the value, since the value texts depend on the entry.
  // ParamEntryByName has filled error when it fails.
  c.entry = ParamEntryByName(name, error);
  if (c.entry < 0) return std::nullopt;
  if (!rest.empty() && rest.front() == '"' && rest.size() >= 2 && rest.back() == '"')
    rest = Trim(rest.substr(1, rest.size() - 2));
  if (Parses(rest, c.value)) return c;
  // A value text of the parameter's list: "Square", "On".
  const auto texts = ValueTexts(ParamDescriptor(c.entry).Form);
  // The place in the list is the value: the third text stands for 2. Blank texts are passed over,
  // or an empty value would match one.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!Key(Trim(texts[i])).empty() && Key(Trim(texts[i])) == Key(rest)) {
      c.value = static_cast<int>(i);
      return c;
    }
  }
  if (error) *error = "\"" + std::string(rest) + "\" is no value of " + ParamName(c.entry);
  return std::nullopt;
}

// A data byte takes two bytes of the dump, so DumpByte 5 lies 10 bytes after kPatchParamOffset. A
// Min below zero marks the parameter as signed. The answer 0 can also mean that there is nothing
// to read, so Holds tests the size itself.
int DumpValue(std::span<const std::uint8_t> dump, int entry) {
  const ParamInfo& p = ParamDescriptor(entry);
  if (p.DumpByte < 0 || dump.size() != kPatchDumpSize) return 0;
  const std::size_t at = kPatchParamOffset + 2 * static_cast<std::size_t>(p.DumpByte);
  return p.Min < 0 ? ReadSignedDataByte(dump, at) : ReadDataByte(dump, at);
}

namespace {

bool Compares(const Condition& c, int v) {
  switch (c.op) {
    case Compare::Less: return v < c.value;
    case Compare::LessEqual: return v <= c.value;
    case Compare::Equal: return v == c.value;
    case Compare::NotEqual: return v != c.value;
    case Compare::GreaterEqual: return v >= c.value;
    case Compare::Greater: return v > c.value;
  }
  return false;
}

}  // namespace

bool Holds(const Condition& c, std::span<const std::uint8_t> dump) {
  if (dump.size() != kPatchDumpSize) return false;  // a split has none of these parameters
  return Compares(c, DumpValue(dump, c.entry));
}

// The slot is padded to two digits: bank 4, slot 5 gives "ROM 4/05".
std::string RomPlaceText(int bank, int slot) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "ROM %d/%02d", bank, slot);
  return buf;
}

std::string RomPlaceOf(PatchIndex& index, std::uint64_t key) {
  const std::vector<IndexHit> copies = index.RomCopies(key);
  if (copies.empty()) return "";
  return RomPlaceText(copies.front().romBank, copies.front().slot);
}

namespace {

// Holds, on the values FindByValues hands a condition.
bool HoldsValue(const Condition& c, std::span<const std::uint8_t> values) {
  const ParamInfo& p = ParamDescriptor(c.entry);
  if (values.empty()) return false;  // a split has none of these parameters
  int v = 0;  // as DumpValue reads a parameter the dump does not hold
  if (p.DumpByte >= 0 && static_cast<std::size_t>(p.DumpByte) < values.size()) {
    const int stored = values[static_cast<std::size_t>(p.DumpByte)];
    // A stored 251 is -5 for a signed parameter and stays 251 for any other.
    v = p.Min < 0 && stored > 127 ? stored - 256 : stored;
  }
  return Compares(c, v);
}

}  // namespace

std::vector<SearchResult> Search(PatchIndex& index, const std::string& text,
                                 const std::vector<Condition>& conditions, std::size_t limit) {
  // A name alone is found through the names' pieces; conditions are judged on every patch's
  // values, read a file at a time.
  std::vector<IndexHit> hits;
  if (conditions.empty()) {
    hits = index.Find(text, limit);
  } else {
    hits = index.FindByValues(
        text,
        [&conditions](std::span<const std::uint8_t> values) {
          for (const Condition& c : conditions)
            if (!HoldsValue(c, values)) return false;
          return true;
        },
        limit);
  }
  std::vector<SearchResult> out;
  // Fetched once for all hits, where RomPlaceOf would ask the index again for each.
  const auto rom = index.RomPlaces();
  for (IndexHit& hit : hits) {
    SearchResult r;
    if (!text.empty()) r.matched.push_back("name contains \"" + text + "\"");
    // Shows the patch's own value, not the one asked for: a search for < 10 may say "= 5". It
    // reads hit.bytes, so hit may be moved only after this.
    for (const Condition& c : conditions)
      r.matched.push_back(ParamName(c.entry) + " = " +
                          ParamValueText(c.entry, DumpValue(hit.bytes, c.entry)));
    if (const auto place = rom.find(hit.key); place != rom.end())
      r.rom = RomPlaceText(place->second.first, place->second.second);
    r.hit = std::move(hit);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace talvo
