// Conversions between the library image, the patch held for editing and the name tables.
#include "model/library.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace talvo {

std::optional<std::string> LibraryImageFault(std::span<const std::uint8_t> record) {
  if (record.size() != kBankImageSize)
    return std::to_string(record.size()) + " bytes, " + std::to_string(kBankImageSize) +
           " expected";
  if (!HasMatrixHeader(record)) return "slot 0 holds no patch dump";
  return std::nullopt;
}

int ReadDataByte(std::span<const std::uint8_t> dump, std::size_t offset) {
  assert(offset + 1 < dump.size());
  return dump[offset] + 16 * dump[offset + 1];
}

int ReadSignedDataByte(std::span<const std::uint8_t> dump, std::size_t offset) {
  const int v = ReadDataByte(dump, offset);
  return v > 127 ? v - 256 : v;
}

void WriteDataByte(std::span<std::uint8_t> dump, std::size_t offset, int value) {
  assert(offset + 1 < dump.size());
  const int v = (value < 0 ? value + 256 : value) & 0xFF;
  dump[offset] = static_cast<std::uint8_t>(v % 16);
  dump[offset + 1] = static_cast<std::uint8_t>(v / 16);
}

std::uint8_t PatchChecksum(std::span<const std::uint8_t> dump) {
  return NibbleChecksum(dump, kDumpNameOffset, kPatchDataBytes);
}

bool IsPatchDump(std::span<const std::uint8_t> bytes) {
  return bytes.size() == kPatchDumpSize &&
         std::equal(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), bytes.begin()) &&
         bytes[kPatchEndOffset] == kSysExEnd;
}

bool PatchChecksumOk(std::span<const std::uint8_t> dump) {
  return dump.size() == kPatchDumpSize && dump[kPatchChecksumOffset] == PatchChecksum(dump);
}

NameCode EncodeNameChar(std::uint8_t c) {
  std::uint8_t high = c / 16;
  if (high == 4)
    high = 0;
  else if (high == 5)
    high = 1;
  return {static_cast<std::uint8_t>(c % 16), high};
}

std::uint8_t DecodeNameChar(std::uint8_t low, std::uint8_t high) {
  // Only the low four bits of the low byte count: in a damaged file a larger byte would
  // otherwise decode to a control character, which the screen would act on instead of show.
  const std::uint8_t l = low & 0x0F;
  switch (high) {
    case 1: return 0x50 + l;
    case 2: return 0x20 + l;
    case 3: return 0x30 + l;
    default: return 0x40 + l;  // 0 and every value the code does not use
  }
}

void DecodeName(std::span<const std::uint8_t> pairs, std::span<std::uint8_t> out) {
  assert(pairs.size() >= 2 * out.size());
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = DecodeNameChar(pairs[2 * k], pairs[2 * k + 1]);
}

void EncodeName(std::span<const std::uint8_t> name, std::span<std::uint8_t> pairs) {
  assert(pairs.size() >= 2 * name.size());
  for (std::size_t k = 0; k < name.size(); ++k) {
    const NameCode code = EncodeNameChar(name[k]);
    pairs[2 * k] = code.Low;
    pairs[2 * k + 1] = code.High;
  }
}

std::string NameText(std::span<const std::uint8_t> name) {
  return std::string(name.begin(), name.end());
}

void DecodePatchValues(std::span<const std::uint8_t> dump, PatchValueTable& values) {
  assert(dump.size() >= kPatchChecksumOffset);
  for (int b = 0; b < kPatchParamBytes; ++b) {
    const auto v = static_cast<std::int16_t>(ReadSignedDataByte(dump, kPatchParamOffset + 2 * b));
    ParamEntry& e = values[DumpEntry(b)];
    e.Value = v;
    e.Saved = v;
  }
}

void EncodePatchValues(const PatchValueTable& values, std::span<std::uint8_t> dump) {
  assert(dump.size() >= kPatchEndOffset);
  for (int b = 0; b < kPatchParamBytes; ++b)
    WriteDataByte(dump, kPatchParamOffset + 2 * b, values[DumpEntry(b)].Value);
  dump[kPatchChecksumOffset] = PatchChecksum(dump.first(kPatchDumpSize));
}

void UnpackPatch(LibraryState& library, int n) {
  assert(n >= 0 && n < kPatchCount);
  if (n < 0 || n >= kPatchCount) return;
  const auto slot = std::span(library.EditBank).subspan(PatchOffset(n), kPatchDumpSize);
  std::copy(slot.begin(), slot.end(), library.PatchBuffer.begin());
  library.PatchBufferSlot = n;
  DecodePatchValues(library.PatchBuffer, library.PatchValues);
}

// The held patch goes back into the slot it was unpacked from, not into the slot its number
// byte names. The two agree for every dump this program writes and for everything a synth
// sends for a single patch, and then the dump is stored exactly as held. They disagree for a
// zero-filled slot (number byte 0) and for a dump a library file files under another number;
// following the number byte there would overwrite another patch with this one, and a number
// above 99 would name no slot at all. Such a slot (or one that does not start with F0h) holds
// no usable dump, so it is rewritten as a complete one: header F0 10 06 01, the slot's own
// number, the name and parameters as held, the checksum and F7h. From then on the slot is a
// well-formed dump that a synth accepts and that names its own slot.
void PackPatch(LibraryState& library) {
  const int slot = library.PatchBufferSlot;
  assert(slot >= 0 && slot < kPatchCount);
  if (slot < 0 || slot >= kPatchCount) return;
  PatchDump& buffer = library.PatchBuffer;
  if (buffer[0] != kSysExStart || buffer[kDumpNumberOffset] != slot) {
    std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), buffer.begin());
    buffer[kDumpNumberOffset] = static_cast<std::uint8_t>(slot);
    buffer[kPatchEndOffset] = kSysExEnd;
  }
  EncodePatchValues(library.PatchValues, buffer);
  std::copy(buffer.begin(), buffer.end(),
            library.EditBank.begin() + static_cast<std::ptrdiff_t>(PatchOffset(slot)));
}

void ExtractPatchNames(const BankImage& bank, PatchNameTable& names) {
  for (PatchName& name : names) name.fill(kNoNameChar);
  for (int n = 0; n < kPatchCount; ++n) {
    const auto dump = std::span(bank).subspan(PatchOffset(n), kPatchDumpSize);
    const int number = dump[kDumpNumberOffset];
    if (number >= kPatchCount) continue;  // names no patch
    DecodeName(dump.subspan(kDumpNameOffset), names[number]);
  }
}

void ExtractSplitNames(const BankImage& bank, SplitNameTable& names) {
  for (SplitName& name : names) name.fill(kNoNameChar);
  for (int n = 0; n < kSplitCount; ++n) {
    const auto dump = std::span(bank).subspan(SplitOffset(n), kSplitDumpSize);
    const int number = dump[kDumpNumberOffset];
    if (number >= kSplitCount) continue;  // names no split
    DecodeName(dump.subspan(kDumpNameOffset), names[number]);
  }
}

void StoreNameInBuffer(LibraryState& library, std::string_view typed) {
  PatchName name;
  name.fill(' ');
  const std::size_t length = std::min<std::size_t>(typed.size(), name.size());
  std::copy_n(typed.begin(), length, name.begin());
  EncodeName(name, std::span(library.PatchBuffer).subspan(kDumpNameOffset, 2 * kPatchNameLength));
  PackPatch(library);
  ExtractPatchNames(library.EditBank, library.PatchNames);
  library.LibraryModified = true;
}

}  // namespace talvo
