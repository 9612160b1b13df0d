#include "split/split_dump.h"

#include <algorithm>
#include <cassert>

#include "model/sysex.h"

namespace talvo {

void CopySplitSlot(const BankImage& bank, int n, SplitState& split) {
  assert(n >= 0 && n < kSplitCount);
  if (n < 0 || n >= kSplitCount) return;
  const auto slot = std::span(bank).subspan(SplitOffset(n), kSplitDumpSize);
  std::copy(slot.begin(), slot.end(), split.SplitBuffer.begin());
  split.SplitBufferSlot = n;
  for (int i = 0; i < kSplitParamCount; ++i)
    split.SplitValues[i].Value =
        static_cast<std::int16_t>(ReadSignedDataByte(split.SplitBuffer, kSplitParamOffset + 2 * i));
}

void StoreSplitParam(LibraryState& library, SplitState& split, int i, int v) {
  assert(i >= 0 && i < kSplitParamCount);
  split.SplitValues[i].Value = static_cast<std::int16_t>(v);
  WriteDataByte(split.SplitBuffer, kSplitParamOffset + 2 * i, v);
  WriteSplitBack(library, split);
}

void StoreSplitName(LibraryState& library, SplitState& split, std::string_view typed) {
  SplitName name;
  name.fill(' ');
  std::copy_n(typed.begin(), std::min(typed.size(), name.size()), name.begin());
  EncodeName(name, std::span(split.SplitBuffer).subspan(kDumpNameOffset, 2 * kSplitNameLength));
  WriteSplitBack(library, split);
  ExtractSplitNames(library.EditBank, library.SplitNames);
}

// The split goes back into the slot it was copied from, not into the slot its number byte
// names: for a zero-filled slot (number byte 0) or a dump a library file files under another
// number that would overwrite another split, and a number above 49 would write past the split
// area. A slot whose dump does not carry the split header, its own number and F7h holds no
// usable dump, so it is rewritten as a whole one (F0 10 06 02, the slot's number, the data as
// held, checksum, F7h), which a synthesizer accepts and which names its own slot, as patches
// are when they are packed.
void WriteSplitBack(LibraryState& library, SplitState& split) {
  const int slot = split.SplitBufferSlot;
  assert(slot >= 0 && slot < kSplitCount);
  if (slot < 0 || slot >= kSplitCount) return;
  SplitDump& buffer = split.SplitBuffer;
  if (!std::equal(kSplitDumpHeader.begin(), kSplitDumpHeader.end(), buffer.begin()) ||
      buffer[kDumpNumberOffset] != slot || buffer[kSplitEndOffset] != kSysExEnd) {
    std::copy(kSplitDumpHeader.begin(), kSplitDumpHeader.end(), buffer.begin());
    buffer[kDumpNumberOffset] = static_cast<std::uint8_t>(slot);
    buffer[kSplitEndOffset] = kSysExEnd;
  }
  buffer[kSplitChecksumOffset] = DumpChecksum(buffer);
  std::copy(buffer.begin(), buffer.end(),
            library.EditBank.begin() + static_cast<std::ptrdiff_t>(SplitOffset(slot)));
  library.LibraryModified = true;
}

std::string SplitValueText(int i, int v, const PatchNameTable& patchNames) {
  const SplitParam& p = kSplitParams[i];
  switch (p.Form) {
    case SplitForm::OnOff: return v == 0 ? "Off" : "On";
    case SplitForm::VoiceZone:
      if (v >= 0 && v < static_cast<int>(kVoiceZoneTexts.size())) return kVoiceZoneTexts[v];
      break;
    case SplitForm::Patch:
      if (v >= 0 && v < kPatchCount) {
        std::string text = (v < 10 ? " " : "") + std::to_string(v) + "  ";
        return text + NameText(patchNames[v]);
      }
      break;
    case SplitForm::Number: break;
  }
  return std::to_string(v);
}

}  // namespace talvo
