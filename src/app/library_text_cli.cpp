// Reading and writing library texts for the commands.
#include "app/library_text_cli.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "model/library_text.h"

namespace talvo {

// Compares the last four characters in lower case, so "BANK.TXT" counts as a text while "-" is too
// short and does not. The cast to unsigned char is needed because tolower is undefined for
// negative char values.
bool IsLibraryTextName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".txt";
}

// The text is parsed into a local image, and out is assigned only once that has succeeded, so a
// faulty text leaves the caller's report as it was.
bool ReadLibraryTextFile(const std::string& path, SysExImport& out, const char* command) {
  Bytes bytes;
  if (!ReadInput(path, bytes, command)) return false;
  BankImage image;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const auto error = ReadLibraryText(text, image)) {
    std::fprintf(stderr, "talvo %s: %s:%d: %s\n", command, path.c_str(), error->line,
                 error->message.c_str());
    return false;
  }
  out = DescribeLibraryImage(image);
  return true;
}

// The name decides first, so "-" goes to ReadImport and not to the text reader. asImage is set
// even when the read fails; it means something only after true.
bool ReadAnyLibrary(const std::string& path, SysExImport& out, bool& asImage, const char* command) {
  asImage = true;
  if (IsLibraryTextName(path)) return ReadLibraryTextFile(path, out, command);
  FileFormat format;
  std::size_t size = 0;
  if (!ReadImport(path, out, format, size, command)) return false;
  // Only the Library format counts as an image; a .TVM, .syx or .mid gives false.
  asImage = format == FileFormat::Library;
  return true;
}

// Status 2 is for options that do not fit a text, refused before any file is touched; other
// failures give 1. Whether out may be written is settled before the input is read.
int ConvertToLibraryText(const std::string& in, const std::string& out, bool force, bool choosing,
                         const char* command) {
  if (choosing) {
    std::fprintf(stderr,
                 "talvo %s: a .txt holds the whole library; --patches, --master and "
                 "--patch choose what a .syx or .mid file gets\n",
                 command);
    return 2;
  }
  if (!MayWrite(out, force, command)) return 1;
  SysExImport r;
  bool asImage = false;
  if (!ReadAnyLibrary(in, r, asImage, command)) return 1;
  const std::string text = LibraryText(r.Image);
  // Written before damage is considered: a stream with damaged messages still produces its text,
  // and status 1 then tells that something was left out.
  if (!WriteOutput(out, Bytes(text.begin(), text.end()), command)) return 1;
  // An image's damaged places go into the text as their bytes; a stream's are not in it.
  if (!asImage && r.Damaged()) {
    std::fprintf(stderr, "talvo %s: %s: %d damaged message(s) left out (talvo info %s)\n", command,
                 in.c_str(), r.Count(ImportFate::Damaged), in.c_str());
    return 1;
  }
  return 0;
}

}  // namespace talvo
