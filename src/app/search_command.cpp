// `talvo search [TEXT] [--where CONDITION...] [--json] [--duplicates]`: the patches and splits
// of the patch index whose names contain TEXT (case folded) and whose parameters pass every
// condition; or the sounds found in more than one file. Exit status 1 when nothing is found.
#include <cstdio>

#include "app/command.h"
#include "app/index_cli.h"
#include "index/index_query.h"
#include "model/params.h"
#include "platform/cp437.h"

namespace talvo {
namespace {

// Queries the patch index and prints what it finds, as text or JSON. The command line fills one
// argument struct, and the run step turns its conditions into parsed form before it opens the
// index. Control then goes either to the listing of duplicates or to the search proper, and both
// format their hits with the same two functions. Results go to stdout while counts and errors go
// to stderr, so piped JSON holds nothing else. Status 2 means a malformed condition, 1 nothing
// found or no index opened.
struct SearchArgs {
  std::string text;
  std::vector<std::string> where;
  bool json = false;
  bool duplicates = false;
};

// Built from the alias table as "alias (label)" pairs, so a new alias appears in the help without
// an edit here.
std::string AliasHelp() {
  std::string s;
  for (const ParamAlias& a : ParamAliases())
    s += (s.empty() ? "" : ", ") + std::string(a.alias) + " (" + ParamName(a.entry) + ")";
  return s;
}

// CLI11 keeps references to the fields of `a`, so it must outlive the parse.
void SearchOptions(CLI::App& sub, SearchArgs& a) {
  sub.add_option("text", a.text, "Text the names contain (any case); none: every name");
  // A vector option would otherwise take the words after it too; held to one value per --where, it
  // leaves a following word to TEXT.
  sub.add_option("--where", a.where,
                 "A condition on a parameter: \"LABEL\" OP VALUE, with the label of the patch "
                 "page as section and label (\"Env 1 Attack\" < 10, \"VCF Frequency\" >= 40, "
                 "\"LFO 1 Waveform\" = Square, \"Mod 3 Amount\" != 0), or a label of its own "
                 "(Resonance); OP one of < <= = != >= >. Case and blanks do not count. Short "
                 "names: " + AliasHelp() + ". May be given more than once: all must hold")
      ->allow_extra_args(false);
  sub.add_flag("--json", a.json, "Write the results as JSON");
  sub.add_flag("--duplicates", a.duplicates,
               "List the sounds held by more than one file, copies together (TEXT: only those "
               "one of whose names contains it)");
}

// Trailing blanks go before the conversion, so a name of blanks only comes out empty.
std::string NameOf(const IndexHit& h) {
  std::string name = h.name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return Cp437ToUtf8(name);
}

const char* KindText(EntryKind k) { return k == EntryKind::Patch ? "patch" : "split"; }

std::string Json(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonHit(const IndexHit& h, const std::vector<std::string>& matched,
                    const std::string& rom) {
  // An empty model or rom is written as null, not as "", while "matches" is an array even when
  // nothing matched.
  std::string s = "{\"file\": " + Json(h.path) + ", \"slot\": " + std::to_string(h.slot) +
                  ", \"kind\": \"" + KindText(h.kind) + "\", \"name\": " + Json(NameOf(h)) +
                  ", \"model\": " + (h.model.empty() ? "null" : Json(h.model)) +
                  ", \"rom\": " + (rom.empty() ? "null" : Json(rom)) + ", \"matches\": [";
  for (std::size_t i = 0; i < matched.size(); ++i) s += (i ? ", " : "") + Json(matched[i]);
  return s + "]}";
}

std::string TextHit(const IndexHit& h, const std::vector<std::string>& matched,
                    const std::string& rom) {
  char head[64];
  std::snprintf(head, sizeof head, "  %s %02d  ", KindText(h.kind), h.slot);
  std::string name = NameOf(h);
  std::string s = h.path + head + name;
  std::string tail;
  for (const std::string& m : matched) tail += (tail.empty() ? "" : "; ") + m;
  if (!rom.empty()) tail += (tail.empty() ? "" : "; ") + rom;
  // Leaving before the padding keeps blanks off the end of a line that has no tail.
  if (tail.empty()) return s;
  // The names padded (by their UTF-8 length, which a CP437 name's own letters keep) so that
  // what they matched stands in one column.
  if (name.size() < 8) s.append(8 - name.size(), ' ');
  return s + "  " + tail;
}

int Duplicates(PatchIndex& index, const SearchArgs& a) {
  const std::string fold = FoldName(a.text);
  std::vector<std::vector<IndexHit>> groups;
  for (auto& group : index.Duplicates()) {
    bool keep = fold.empty();
    // One matching name keeps the whole group, so copies stored under other names are still
    // listed.
    for (const IndexHit& h : group) keep = keep || FoldedNameText(h.name).find(fold) != std::string::npos;
    if (keep) groups.push_back(std::move(group));
  }
  if (a.json) std::printf("[");
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // The group's hits are copies of one sound, so the first one's key serves for all; front()
    // needs a group that is not empty.
    const std::string rom = RomPlaceOf(index, groups[g].front().key);
    if (a.json) {
      // The comma comes before each group but the first, so none trails; with no groups the output
      // is [].
      std::printf("%s\n  [", g ? "," : "");
      for (std::size_t i = 0; i < groups[g].size(); ++i)
        std::printf("%s%s", i ? ",\n   " : "", JsonHit(groups[g][i], {}, rom).c_str());
      std::printf("]");
    } else {
      std::printf("%zu copies%s%s:\n", groups[g].size(), rom.empty() ? "" : " of ", rom.c_str());
      // The heading already names the ROM place, so the lines below it get an empty one.
      for (const IndexHit& h : groups[g]) std::printf("  %s\n", TextHit(h, {}, "").c_str());
    }
  }
  if (a.json) std::printf("%s]\n", groups.empty() ? "" : "\n");
  // Counts groups, not files: one sound held in three files adds 1.
  std::fprintf(stderr, "talvo search: %zu sound(s) in more than one file\n", groups.size());
  return groups.empty() ? 1 : 0;
}

int SearchRun(SearchArgs& a, CLI::App&) {
  std::vector<Condition> conditions;
  // Parsed before the index is opened, so a mistyped condition ends the command at once with its
  // own status.
  for (const std::string& w : a.where) {
    std::string error;
    const auto c = ParseCondition(w, &error);
    if (!c) {
      std::fprintf(stderr, "talvo search: --where %s\n", error.c_str());
      return 2;
    }
    conditions.push_back(*c);
  }
  std::unique_ptr<PatchIndex> index = OpenHomeIndex("search");
  if (!index) return 1;
  // Only a notice: the run goes on, so --json still writes its array.
  if (index->Files().empty())
    std::fprintf(stderr, "talvo search: the index is empty (talvo index fills it)\n");
  if (a.duplicates) return Duplicates(*index, a);
  const std::vector<SearchResult> results = Search(*index, a.text, conditions);
  // A flat array of hits, unlike the array of arrays that --duplicates writes.
  if (a.json) {
    std::printf("[");
    for (std::size_t i = 0; i < results.size(); ++i)
      std::printf("%s\n  %s", i ? "," : "",
                  JsonHit(results[i].hit, results[i].matched, results[i].rom).c_str());
    std::printf("%s]\n", results.empty() ? "" : "\n");
  } else {
    for (const SearchResult& r : results)
      std::printf("%s\n", TextHit(r.hit, r.matched, r.rom).c_str());
  }
  std::fprintf(stderr, "talvo search: %zu found\n", results.size());
  return results.empty() ? 1 : 0;
}

}  // namespace

CommandEntry SearchCommand() {
  return MakeCommand<SearchArgs>(
      "search",
      "Find patches in the index by name and by parameter (--where), or the duplicates",
      SearchOptions, SearchRun);
}

}  // namespace talvo
