// `talvo names LIB --from LIST.txt` names the slots of a library from a names list ("NN NAME"
// lines) and writes it back through the safe write; `--to LIST.txt` writes the list of its
// names; `--known` gives its patches the names the index knows for their sounds (a library
// received from a Matrix-1000, every patch "BNKb: nn"). All teach the index in the program home every name they see, so that the sounds are
// known again when a nameless unit sends them back.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/command.h"
#include "app/sysex_cli.h"
#include "disk/known_names.h"
#include "index/index_catalogue.h"
#include "model/name_list.h"
#include "platform/dos.h"

namespace talvo {
namespace {

struct NamesArgs {
  std::string library;
  std::string from, to;
  bool known = false;   // give back the names the index knows
  bool force = false;  // replace the list --to names if it exists
};

void NamesOptions(CLI::App& sub, NamesArgs& a) {
  sub.add_option("library", a.library, "The library (.TAV)")->required();
  CLI::Option* from =
      sub.add_option("--from", a.from, "Name its slots from this list (- for stdin)");
  CLI::Option* to = sub.add_option("--to", a.to, "Write the list of its names (- for stdout)");
  CLI::Option* known = sub.add_flag(
      "--known", a.known, "Give its patches the names the index knows for their sounds");
  from->excludes(to);
  known->excludes(from);
  known->excludes(to);
  sub.add_flag("--force", a.force, "Replace the list --to names if it exists");
  sub.footer(
      "A names list holds one line a slot: the slot number (0 to 99), one blank, the name (up "
      "to 8 characters; letters are upper-cased). Blank lines and lines starting with # are "
      "passed over; slots the list does not name keep their names. Every name is remembered "
      "by the sound it names, so that patches a Matrix-1000 sends back as \"BNKb: nn\" can be "
      "given their names again: --known gives them back.");
}

// The catalogue the command teaches: the index in the program home, made (with the home)
// when missing; a damaged one is set aside, said on stderr. nullptr when there is none to be
// had: the names are then written but not remembered, and stderr says why.
std::unique_ptr<IndexCatalogue> OpenNamesCatalogue(const char* command) {
  std::error_code ec;
  const Dos dos(std::filesystem::current_path(ec).string());
  const std::string path = PatchIndex::PathIn(dos.ProgramHome());
  if (path.empty()) {
    std::fprintf(stderr,
                 "talvo %s: no program home (set TALVO_HOME or HOME): names not "
                 "remembered\n",
                 command);
    return nullptr;
  }
  // Asked for on the command line, as `talvo index` is, the index may make the program home.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  auto catalogue = std::make_unique<IndexCatalogue>(path, std::vector<std::string>{});
  const bool open = catalogue->Index() != nullptr;
  if (std::string notice = catalogue->TakeNotice(); !notice.empty())
    std::fprintf(stderr, "talvo %s: %s%s\n", command, notice.c_str(),
                 open ? "" : ": names not remembered");
  if (!open) return nullptr;
  return catalogue;
}

// The library file, whole and loadable; false with the reason on stderr.
bool ReadLibrary(const std::string& path, BankImage& image, const char* command) {
  if (FormatByName(path) != FileFormat::Library) {
    std::fprintf(stderr, "talvo %s: %s: a library (.TAV) is named here\n", command, path.c_str());
    return false;
  }
  Bytes bytes;
  if (!ReadInput(path, bytes, command)) return false;
  if (const auto fault = LibraryImageFault(bytes)) {
    std::fprintf(stderr, "talvo %s: %s cannot be loaded: %s\n", command, path.c_str(),
                 fault->c_str());
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return true;
}

std::span<std::uint8_t> SlotDump(BankImage& image, int slot) {
  return std::span(image).subspan(PatchOffset(slot), kPatchDumpSize);
}

// Every real name of image, taught to the index; how many.
int Teach(PatchCatalogue* catalogue, BankImage& image) {
  int taught = 0;
  if (!catalogue) return taught;
  for (int n = 0; n < kPatchCount; ++n)
    if (RememberDumpName(*catalogue, SlotDump(image, n))) ++taught;
  return taught;
}

// Writes image to the library; false with the reason on stderr.
bool WriteLibrary(const NamesArgs& a, const BankImage& image, const char* command) {
  Bytes out;
  return OutputBytes(FileFormat::Library, image, {}, out, command) &&
         WriteOutput(a.library, out, command);
}

// The library as now written goes into the index at once: no editor runs to take it in.
void IndexNow(const NamesArgs& a, IndexCatalogue& catalogue, const char* command) {
  std::error_code ec;
  catalogue.FileChanged(std::filesystem::absolute(a.library, ec).string());
  constexpr std::int64_t kSliceMicros = 50000;
  while (catalogue.Work(kSliceMicros)) {
  }
  if (std::string notice = catalogue.TakeNotice(); !notice.empty())
    std::fprintf(stderr, "talvo %s: %s\n", command, notice.c_str());
}

int NamesFrom(const NamesArgs& a, BankImage& image, const char* command) {
  Bytes text;
  if (!ReadInput(a.from, text, command)) return 1;
  NameList list =
      ReadNameList(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  for (const NameListEntry& e : list.Entries)
    if (!IsPatchDump(SlotDump(image, e.Slot)))
      list.Errors.push_back({e.Line, "line " + std::to_string(e.Line) + ": slot " +
                                         std::to_string(e.Slot) +
                                         " of the library holds no patch"});
  if (!list.Errors.empty()) {
    std::sort(list.Errors.begin(), list.Errors.end(),
              [](const NameListError& x, const NameListError& y) { return x.Line < y.Line; });
    for (const NameListError& e : list.Errors)
      std::fprintf(stderr, "talvo %s: %s: %s\n", command, a.from.c_str(), e.Text.c_str());
    std::fprintf(stderr, "talvo %s: %s left as it was\n", command, a.library.c_str());
    return 1;
  }
  for (const NameListEntry& e : list.Entries) RenamePatchDump(SlotDump(image, e.Slot), e.Name);
  if (!WriteLibrary(a, image, command)) return 1;
  const std::unique_ptr<IndexCatalogue> catalogue = OpenNamesCatalogue(command);
  // Only the names the list gave are the user's word; the others were there already.
  int taught = 0;
  if (catalogue) {
    for (const NameListEntry& e : list.Entries)
      if (RememberDumpName(*catalogue, SlotDump(image, e.Slot))) ++taught;
    IndexNow(a, *catalogue, command);
  }
  std::fprintf(stderr, "talvo %s: %s: %zu slot(s) named, %d name(s) remembered\n", command,
               a.library.c_str(), list.Entries.size(), taught);
  return 0;
}

int NamesKnown(const NamesArgs& a, BankImage& image, const char* command) {
  const std::unique_ptr<IndexCatalogue> catalogue = OpenNamesCatalogue(command);
  if (!catalogue) return 1;
  std::vector<int> slots(kPatchCount);
  for (int n = 0; n < kPatchCount; ++n) slots[n] = n;
  const std::vector<KnownPatchName> known = RecognisedPatches(*catalogue, image, slots);
  if (known.empty()) {
    std::fprintf(stderr, "talvo %s: %s: no patch is known by another name; left as it was\n",
                 command, a.library.c_str());
    return 0;
  }
  for (const KnownPatchName& k : known) RenamePatchDump(SlotDump(image, k.Slot), k.Name);
  if (!WriteLibrary(a, image, command)) return 1;
  IndexNow(a, *catalogue, command);
  std::fprintf(stderr, "talvo %s: %s: %zu patch(es) recognised, their names given back\n",
               command, a.library.c_str(), known.size());
  return 0;
}

int NamesTo(const NamesArgs& a, BankImage& image, const char* command) {
  if (!MayWrite(a.to, a.force, command)) return 1;
  const std::string text = WriteNameList(image);
  if (!WriteOutput(a.to, Bytes(text.begin(), text.end()), command)) return 1;
  const std::unique_ptr<IndexCatalogue> catalogue = OpenNamesCatalogue(command);
  const int taught = Teach(catalogue.get(), image);
  const long listed = std::count(text.begin(), text.end(), '\n');
  std::fprintf(stderr, "talvo %s: %s: %ld slot(s) listed, %d name(s) remembered\n", command,
               a.library.c_str(), listed, taught);
  return 0;
}

int NamesRun(NamesArgs& a, CLI::App&) {
  const char* command = "names";
  if ((a.from.empty() == a.to.empty()) != a.known) {
    std::fprintf(stderr, "talvo names: give --from LIST, --to LIST or --known\n");
    return 2;
  }
  auto image = std::make_unique<BankImage>();
  if (!ReadLibrary(a.library, *image, command)) return 1;
  if (a.known) return NamesKnown(a, *image, command);
  return !a.from.empty() ? NamesFrom(a, *image, command) : NamesTo(a, *image, command);
}

}  // namespace

CommandEntry NamesCommand() {
  return MakeCommand<NamesArgs>("names",
                                "Name a library's slots from a list (--from) or by the sounds the "
                                "index knows (--known), or list them (--to)",
                                NamesOptions, NamesRun);
}

}  // namespace talvo
