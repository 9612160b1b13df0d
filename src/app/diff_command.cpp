// `talvo diff A[:N] B[:N]`: two patches parameter by parameter (label, value in A, value in B,
// the differing ones only, then how many of the parameters differ), or without slots two
// libraries slot by slot. A and B are any library input (.TAV, .syx, .mid, .txt). Exit status
// as diff(1): 0 equal, 1 different, 2 trouble.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/library_text_cli.h"
#include "model/patch_text.h"
#include "model/sysex.h"

namespace talvo {
namespace {

constexpr const char* kCommand = "diff";

struct DiffArgs {
  std::string a, b;
};

void DiffOptions(CLI::App& sub, DiffArgs& d) {
  sub.add_option("a", d.a, "First library, or FILE:N for its patch N (0..99)")->required();
  sub.add_option("b", d.b, "Second library, or FILE:N")->required();
}

// A side of the comparison: a file, and a slot when one was named.
struct Side {
  std::string path;
  std::optional<int> slot;
  SysExImport library;
};

// FILE:N names slot N of FILE, unless FILE:N is itself a file; false with the reason.
bool ParseSide(const std::string& arg, Side& side) {
  side.path = arg;
  std::error_code ec;
  const std::size_t colon = arg.rfind(':');
  if (colon == std::string::npos || colon == 0 || std::filesystem::exists(arg, ec)) return true;
  const std::string digits = arg.substr(colon + 1);
  const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  if (!number) return true;  // a colon of the file's own name
  if (digits.size() > 2) {
    std::fprintf(stderr, "talvo diff: %s: a slot is 0..99\n", arg.c_str());
    return false;
  }
  side.path = arg.substr(0, colon);
  side.slot = std::stoi(digits);
  return true;
}

std::span<const std::uint8_t> PatchSlot(const SysExImport& library, int n) {
  return std::span<const std::uint8_t>(library.Image).subspan(PatchOffset(n), kPatchDumpSize);
}

bool IsWholePatch(std::span<const std::uint8_t> slot) {
  const DumpCheck check = CheckDump(slot);
  return check.Ok() && check.kind == DumpKind::Patch;
}

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Two patches: the rows that differ, aligned, then the count. Returns the exit status.
int DiffTwoPatches(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  struct Line {
    std::string label, a, b;
  };
  std::vector<Line> lines;
  if (PatchNamesDiffer(a, b))
    lines.push_back({"Name", Quoted(PatchDumpName(a)), Quoted(PatchDumpName(b))});
  const std::vector<ParamDifference> differences = DiffPatches(a, b);
  for (const ParamDifference& d : differences)
    lines.push_back(
        {ParamTextLabel(d.entry), ParamTextValue(d.entry, d.a), ParamTextValue(d.entry, d.b)});
  std::size_t labelWidth = 0, aWidth = 0;
  for (const Line& l : lines) {
    labelWidth = std::max(labelWidth, l.label.size());
    aWidth = std::max(aWidth, l.a.size());
  }
  for (const Line& l : lines)
    std::printf("%s  %s  %s\n", Padded(l.label, labelWidth).c_str(), Padded(l.a, aWidth).c_str(),
                l.b.c_str());
  std::printf("%zu of %d differ\n", differences.size(), kPatchParameterCount);
  return lines.empty() ? 0 : 1;
}

// Two libraries: one line for each patch slot that differs, then each split and the master
// that differ byte for byte. Returns the exit status.
int DiffTwoLibraries(const SysExImport& a, const SysExImport& b) {
  int slots = 0;
  for (int n = 0; n < kPatchCount; ++n) {
    const auto pa = PatchSlot(a, n), pb = PatchSlot(b, n);
    const bool wa = IsWholePatch(pa), wb = IsWholePatch(pb);
    std::string what;
    if (wa && wb) {
      const std::size_t count = DiffPatches(pa, pb).size();
      const bool names = PatchNamesDiffer(pa, pb);
      if (count == 0 && !names) continue;
      if (count > 0)
        what = std::to_string(count) + " of " + std::to_string(kPatchParameterCount) + " differ";
      if (names)
        what += std::string(what.empty() ? "" : "; ") + "name " + Quoted(PatchDumpName(pa)) +
                " / " + Quoted(PatchDumpName(pb));
    } else if (wa || wb) {
      what = std::string("a whole patch only in ") + (wa ? "A" : "B");
    } else if (std::equal(pa.begin(), pa.end(), pb.begin())) {
      continue;
    } else {
      what = "no whole patch in either; their bytes differ";
    }
    ++slots;
    std::printf("Patch %02d: %s\n", n, what.c_str());
  }
  int others = 0;
  for (int n = 0; n < kSplitCount; ++n) {
    const auto at = a.Image.begin() + static_cast<long>(SplitOffset(n));
    if (!std::equal(at, at + kSplitDumpSize, b.Image.begin() + static_cast<long>(SplitOffset(n)))) {
      std::printf("Split %02d differs\n", n);
      ++others;
    }
  }
  if (!std::equal(a.Image.begin() + kMasterOffset, a.Image.end(),
                  b.Image.begin() + kMasterOffset)) {
    std::printf("Master differs\n");
    ++others;
  }
  std::printf("%d of %d patches differ\n", slots, kPatchCount);
  return slots + others == 0 ? 0 : 1;
}

int DiffRun(DiffArgs& d, CLI::App&) {
  Side a, b;
  if (!ParseSide(d.a, a) || !ParseSide(d.b, b)) return 2;
  if (a.slot.has_value() != b.slot.has_value()) {
    std::fprintf(stderr, "talvo diff: give a slot to both sides (A:N B:N) or to neither\n");
    return 2;
  }
  bool asImage = false;
  for (Side* s : {&a, &b})
    if (!ReadAnyLibrary(s->path, s->library, asImage, kCommand)) return 2;
  if (!a.slot) return DiffTwoLibraries(a.library, b.library);
  for (const Side* s : {&a, &b}) {
    if (!IsWholePatch(PatchSlot(s->library, *s->slot))) {
      std::fprintf(stderr, "talvo diff: %s: slot %02d holds no whole patch dump\n", s->path.c_str(),
                   *s->slot);
      return 2;
    }
  }
  return DiffTwoPatches(PatchSlot(a.library, *a.slot), PatchSlot(b.library, *b.slot));
}

}  // namespace

CommandEntry DiffCommand() {
  return MakeCommand<DiffArgs>("diff", "Compare two patches (FILE:N) or two libraries", DiffOptions,
                               DiffRun);
}

}  // namespace talvo
