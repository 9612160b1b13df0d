// `talvo convert IN OUT`: between .TAV, .TVM, .syx, .mid and library texts (.txt), by the
// extensions (stdin and stdout: .syx or .mid by content, .syx out); --patches, --master or
// --patch N choose what a .syx or .mid gets.
#include <cstdio>

#include "app/command.h"
#include "app/library_text_cli.h"
#include "app/sysex_cli.h"

namespace talvo {
namespace {

struct ConvertArgs {
  std::string in, out;
  bool patches = false;  // the 100 patch dumps only
  bool master = false;   // the master dump only
  int patch = -1;        // one patch (0..99); -1: not asked
  bool force = false;    // replace out if it exists
};

void ConvertOptions(CLI::App& sub, ConvertArgs& a) {
  sub.add_option("in", a.in, "File to read (- for stdin)")->required();
  sub.add_option("out", a.out, "File to write (- for stdout, as .syx)")->required();
  CLI::Option* onlyPatches =
      sub.add_flag("--patches", a.patches, "Only the 100 patches (.syx or .mid out)");
  CLI::Option* onlyMaster =
      sub.add_flag("--master", a.master, "Only the master (.syx, .mid or .TVM out)");
  sub.add_option("--patch", a.patch, "Only this patch (.syx or .mid out)")
      ->check(CLI::Range(0, 99))
      ->excludes(onlyPatches)
      ->excludes(onlyMaster);
  onlyPatches->excludes(onlyMaster);
  sub.add_flag("--force", a.force, "Replace the output file if it exists");
}

int ConvertRun(ConvertArgs& o, CLI::App&) {
  const char* command = "convert";
  if ((o.patches ? 1 : 0) + (o.master ? 1 : 0) + (o.patch >= 0 ? 1 : 0) > 1) {
    std::fprintf(stderr, "talvo convert: --patches, --master and --patch exclude each other\n");
    return 2;
  }
  if (IsLibraryTextName(o.out))
    return ConvertToLibraryText(o.in, o.out, o.force, o.patches || o.master || o.patch >= 0,
                                command);
  const FileFormat outFormat =
      o.out == "-" ? FileFormat::Syx : FormatByName(o.out).value_or(FileFormat::Syx);
  if (o.out != "-" && !FormatByName(o.out)) {
    std::fprintf(stderr, "talvo convert: %s: the output's extension must be .TAV, .TVM, .syx "
                 "or .mid\n", o.out.c_str());
    return 2;
  }
  // A master file holds the master and nothing else: --master only says so.
  const bool choosing = o.patches || o.patch >= 0 || (o.master && outFormat != FileFormat::Master);
  if (choosing && (outFormat == FileFormat::Library || outFormat == FileFormat::Master)) {
    std::fprintf(stderr, "talvo convert: --patches, --master and --patch choose what a .syx or "
                 ".mid file gets (a .TVM takes --master)\n");
    return 2;
  }
  if (!MayWrite(o.out, o.force, command)) return 1;
  SysExImport r;
  FileFormat format;
  std::size_t size = 0;
  const bool fromText = IsLibraryTextName(o.in);
  if (fromText ? !ReadLibraryTextFile(o.in, r, command)
               : !ReadImport(o.in, r, format, size, command))
    return 1;
  const ExportContent content = o.patches ? ExportContent::Patches
                                : o.master ? ExportContent::Master
                                : o.patch >= 0 ? ExportContent::OnePatch
                                               : ExportContent::Library;
  const std::vector<Bytes> messages = ExportMessages(r.Image, content, o.patch);
  Bytes out;
  if (!OutputBytes(outFormat, r.Image, messages, out, command)) return 1;
  if (!WriteOutput(o.out, out, command)) return 1;
  // A text's image goes whole into a library file: its damaged places are kept, not left out.
  if (r.Damaged() && !(fromText && outFormat == FileFormat::Library)) {
    std::fprintf(stderr, "talvo convert: %s: %d damaged message(s) left out (talvo info %s)\n",
                 o.in.c_str(), r.Count(ImportFate::Damaged), o.in.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

CommandEntry ConvertCommand() {
  return MakeCommand<ConvertArgs>("convert",
                                  "Convert between .TAV, .TVM, .syx, .mid and .txt, by the extensions",
                                  ConvertOptions, ConvertRun);
}

}  // namespace talvo
