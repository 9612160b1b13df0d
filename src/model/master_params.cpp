// The master parameter descriptors, the layout test and the four conversions between the
// master area and the value tables.
#include "model/master_params.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "model/params.h"

namespace talvo {
namespace {

using F = MasterForm;

// Describes the master parameters of both synthesizers and moves their values between the dump in
// the bank image and editable tables. The rows below are merged at compile time into descriptors
// that give each table entry its label, range, form and data byte. Unpacking copies the master
// area to a working image, decodes the byte pairs and clamps labelled values; the setters then
// change the table, and packing encodes it back with a new checksum. Packing writes whatever the
// table holds, so the table must have been unpacked from the same area first, and it refuses an
// area that holds the other layout.
struct Row {
  int Index;  // Matrix-6 entry or Matrix-1000 data byte
  std::string_view Label;
  std::int16_t Min, Max;
  MasterForm Form;
};

// Matrix-6 master parameters. Most switches accept -1 besides 0 and 1: a Matrix-6 keeps -1 in
// some of them, and unpacking must not turn a stored "on" into something else.
constexpr Row kMaster6Rows[] = {
    {0, "MIDI Basic Channel", 0, 15, F::Channel},
    {1, "MIDI Omni Mode", -1, 1, F::Switch},
    {2, "MIDI Controller", -1, 1, F::Switch},
    {3, "MIDI Patch Change", -1, 1, F::Switch},
    {4, "MIDI SysEx", -1, 1, F::Switch},
    {5, "MIDI Local Control", -1, 1, F::Switch},
    {6, "MIDI Pedal 1 Controller", 0, 121, F::Number},
    {7, "MIDI Pedal 2 Controller", 0, 121, F::Number},
    {8, "MIDI Lever 2 Controller", 0, 121, F::Number},
    {9, "MIDI Lever 3 Controller", 0, 121, F::Number},
    {12, "MIDI Echo", -1, 1, F::Switch},
    {13, "MIDI SpillOver", -1, 1, F::Switch},
    {14, "MIDI Active Sensing", -1, 1, F::Switch},
    {15, "Patch Map", -1, 1, F::Switch},
    {17, "Patch Map Echo", -1, 1, F::Switch},
    {18, "Midi Mono Mode", -1, 1, F::Switch},
    {30, "Vibrato Speed", 0, 63, F::Number},
    {31, "Vibrato Waveform", 0, 5, F::VibratoWave},
    {32, "Vibrato Amplitude", 0, 63, F::Number},
    {33, "Vibrato Speed Mod Source", 0, 2, F::VibratoSource},
    {34, "Vibrato Speed Mod Amount", 0, 63, F::Number},
    {35, "Vibrato Amp Mod Source", 0, 2, F::VibratoSource},
    {36, "Vibrato Amp Mod Amount", 0, 63, F::Number},
    {40, "Velocity Scale Type", 0, 2, F::VelocityScale},
    {41, "Velocity Sensitivity", 0, 63, F::Number},
    {42, "Pedal 2 Invert Enable", 0, 1, F::Switch},
    {43, "Levers Invert Enable", 0, 1, F::Switch},
    {44, "Pressure Standoff", 0, 63, F::Number},
    {53, "Display Brightness", 0, 31, F::Number},
    {55, "Master Tune", -63, 63, F::Number},
    {56, "Stereo Output Enable", -1, 1, F::Switch},
    {57, "SQUICK Enable", -1, 1, F::Switch},
};

// Matrix-1000 master parameters by data byte. Data byte 165 holds the bank the unit is on
// (0..9; a real unit's dump holds 9 there), not a 0/1 switch: it is shown and edited as the
// number it is, so a pack never stores a different bank into the instrument.
constexpr Row kMaster1000Rows[] = {
    {1, "Vibrato Speed", 1, 63, F::Number},  // 0 is no speed a Matrix-1000 offers
    {2, "Vibrato Speed Mod Source", 0, 2, F::VibratoSource},
    {3, "Vibrato Amplitude", 0, 63, F::Number},
    {4, "Vibrato Waveform", 0, 5, F::VibratoWave},
    {5, "Vibrato Speed Mod Amount", 0, 63, F::Number},
    {6, "Vibrato Amp Mod Source", 0, 2, F::VibratoSource},
    {7, "Vibrato Amp Mod Amount", 0, 63, F::Number},
    {8, "Master Tune", -31, 31, F::Number},
    {11, "MIDI Basic Channel", 0, 15, F::Channel},
    {12, "MIDI Omni Mode", 0, 1, F::Switch},
    {13, "MIDI Controllers Enable", 0, 1, F::Switch},
    {14, "MIDI Patch Changes Enable", 0, 1, F::Switch},
    {17, "MIDI Pedal 1 Controller", 0, 127, F::Number},
    {18, "MIDI Pedal 2 Controller", 0, 127, F::Number},
    {19, "MIDI Lever 2 Controller", 0, 127, F::Number},
    {20, "MIDI Lever 3 Controller", 0, 127, F::Number},
    {32, "MIDI Echo", 0, 1, F::Switch},
    {34, "Master Transpose", -24, 24, F::Number},
    {35, "MIDI Mono Mode Enable", 0, 1, F::Switch},
    {164, "Bend Range", 0, 24, F::Number},
    {165, "Bank Lock Enable", 0, 9, F::Number},
    {166, "Number of Units", 0, 5, F::Number},
    {167, "Current Unit Number", 0, 6, F::Number},
    {168, "Group Mode Enable", 0, 1, F::Switch},
    {169, "Unison Enable", 0, 1, F::Switch},
    {170, "Volume Invert Enable", 0, 1, F::Switch},
    {171, "Memory Protect Enable", 0, 1, F::Switch},
};

// Master6 is indexed by entry number, which differs from the order in the dump; Master1000 is
// indexed by the data byte itself.
struct Descriptors {
  std::array<MasterParamInfo, kMaster6Entries> Master6{};
  std::array<MasterParamInfo, kMatrix1000MasterDataCount> Master1000{};
};

// Runs at compile time, so a row whose index lies outside its table stops the build.
constexpr Descriptors MakeDescriptors() {
  Descriptors d{};
  for (int k = 0; k < kMatrix6MasterDataCount; ++k) {
    const int n = Master6EntryOfDataByte(k);
    // Entry 99 is left out because data bytes 0, 27, 30 and 34 all map to it, so no single number
    // would be right; it keeps -1. Elsewhere the map is one to one: data byte 1 goes to entry 30,
    // data byte 36 to entry 100.
    if (n != kMaster6UnusedEntry) d.Master6[n].DataByte = k;
  }
  // The fields are set one by one so that the DataByte stored by the loop above survives. Entries
  // without a row, such as 10 and 11, keep the empty label and the range 0 to 0.
  for (const Row& r : kMaster6Rows) {
    MasterParamInfo& info = d.Master6[r.Index];
    info.Label = r.Label;
    info.Min = r.Min;
    info.Max = r.Max;
    info.Form = r.Form;
  }
  // The patch map's range is the one its edit mode keeps; unpacking leaves it unchecked.
  for (int n = kPatchMapInEntry; n < kMaster6Entries; ++n) {
    // Min stays 0 and the label stays empty; the empty label is what makes Clamped pass these
    // entries through.
    d.Master6[n].Max = kPatchMapRows - 1;
    d.Master6[n].Form = F::PatchNumber;
  }
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i) d.Master1000[i].DataByte = i;
  // The group flag bytes 36 to 160 have no row here and must not get one: a label would make
  // Clamped apply a range to them and destroy flag bits.
  for (const Row& r : kMaster1000Rows) {
    MasterParamInfo& info = d.Master1000[r.Index];
    info.Label = r.Label;
    info.Min = r.Min;
    info.Max = r.Max;
    info.Form = r.Form;
  }
  return d;
}

constexpr Descriptors kDescriptors = MakeDescriptors();
// The shared answer for an index outside a table, so that the descriptor functions can always
// return a reference that stays valid.
const MasterParamInfo kNoParam{};

// Only entries with a label have a range to apply; the others are carried as stored.
int Clamped(const MasterParamInfo& info, int v) {
  // For a labelled entry the nearest limit is taken: a Matrix-1000 vibrato speed stored as 0
  // becomes 1, a master tune of 40 becomes 31.
  if (info.Label.empty()) return v;
  if (v > info.Max) return info.Max;
  if (v < info.Min) return info.Min;
  return v;
}

template <std::size_t N>
std::string ListText(const std::array<std::string_view, N>& texts, int value) {
  // The sign is tested before the cast, since a negative value would turn into a huge index. With
  // the six wave texts, 5 gives "Noise" and 6 gives "6".
  if (value >= 0 && static_cast<std::size_t>(value) < N) return std::string(texts[value]);
  return std::to_string(value);
}

// Closes a dump whose data pairs are already written; the checksum is computed from them, so this
// has to be the last step. With 236 data bytes the checksum falls at offset 5 + 472 = 477 and F7
// at 478; with 172 they fall at 349 and 350.
void FinishDump(std::span<std::uint8_t> dump, int dataCount) {
  const std::size_t checksum = kMasterDataOffset + 2 * static_cast<std::size_t>(dataCount);
  dump[checksum] = NibbleChecksum(dump, kMasterDataOffset, dataCount);
  dump[checksum + 1] = kSysExEnd;
}

}  // namespace

MasterLayout HeldMasterLayout(std::span<const std::uint8_t> area) {
  // The size test comes first, so the reads below stay inside the area for either layout.
  if (area.size() < kMasterAreaSize ||
      !std::equal(kMasterDumpHeader.begin(), kMasterDumpHeader.end(), area.begin()))
    return MasterLayout::None;
  const std::uint8_t format = area[kMasterFormatOffset];
  if (format >= 0x80) return MasterLayout::None;
  const MasterLayout layout =
      format == kMatrix1000MasterFormat ? MasterLayout::Matrix1000 : MasterLayout::Matrix6;
  // The format byte decides where the message must end, so for a Matrix-1000 dump F7 is expected
  // at offset 350 and the bytes after it are not looked at.
  const std::size_t size = MasterDumpSize(layout);
  // A byte of 80h or more inside would end or break the message on the wire.
  const auto inside = area.subspan(kMasterDataOffset, size - 1 - kMasterDataOffset);
  if (area[size - 1] != kSysExEnd ||
      std::any_of(inside.begin(), inside.end(), [](std::uint8_t b) { return b >= 0x80; }))
    return MasterLayout::None;
  return layout;
}

std::size_t MasterDumpSize(MasterLayout layout) {
  switch (layout) {
    case MasterLayout::Matrix6: return kMasterAreaSize;
    case MasterLayout::Matrix1000: return kMatrix1000MasterSize;
    case MasterLayout::None: break;
  }
  return 0;
}

// A view and not a copy: what is written through it lands in the bank. The fixed extent lets
// callers copy a whole area without a size check at run time.
std::span<std::uint8_t, kMasterAreaSize> MasterArea(BankImage& bank) {
  return std::span(bank).subspan<kMasterOffset, kMasterAreaSize>();
}

std::span<const std::uint8_t, kMasterAreaSize> MasterArea(const BankImage& bank) {
  return std::span(bank).subspan<kMasterOffset, kMasterAreaSize>();
}

const MasterParamInfo& Master6Descriptor(int n) {
  // Entry 99 and the patch map entries are inside the table, so they get their own descriptors,
  // though with an empty label.
  if (n < 0 || n >= kMaster6Entries) return kNoParam;
  return kDescriptors.Master6[n];
}

const MasterParamInfo& Master1000Descriptor(int i) {
  if (i < 0 || i >= kMatrix1000MasterDataCount) return kNoParam;
  return kDescriptors.Master1000[i];
}

std::string MasterValueText(MasterForm form, int value) {
  switch (form) {
    case F::Nothing: return {};
    case F::Number: return std::to_string(value);
    case F::Channel: return std::to_string(value + 1);
    // Any value but 0 counts as on, so the -1 of a Matrix-6 and a plain 1 look the same.
    case F::Switch: return std::string(OffOnTexts[value != 0 ? 1 : 0]);
    case F::VibratoWave: return ListText(VibratoWaveTexts, value);
    case F::VibratoSource: return ListText(VibratoSourceTexts, value);
    case F::VelocityScale: return ListText(VelocityScaleTexts, value);
    case F::PatchNumber: {
      // Keeps the text to two digits, which together with the closing zero just fill the three
      // characters of the buffer.
      if (value < 0 || value >= kPatchMapRows) return std::to_string(value);
      char text[3];
      std::snprintf(text, sizeof text, "%02d", value);
      return text;
    }
  }
  return {};
}

// A new MasterEntry has the range 0 to 0, so SetMasterValue could store nothing but 0 before this
// has run.
void InitMasterTables(MasterState& master) {
  for (int n = 0; n < kMaster6Entries; ++n) {
    master.Master6Values[n].Min = kDescriptors.Master6[n].Min;
    master.Master6Values[n].Max = kDescriptors.Master6[n].Max;
  }
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i) {
    master.Master1000Values[i].Min = kDescriptors.Master1000[i].Min;
    master.Master1000Values[i].Max = kDescriptors.Master1000[i].Max;
  }
}

void UnpackMaster6(LibraryState& library, MasterState& master) {
  InitMasterTables(master);
  // Some entries, 10 and 11 for example, are reached by no data byte. Without this they would keep
  // values from an earlier unpack; the Matrix-1000 table needs no such step, as its loop writes
  // each entry.
  for (MasterEntry& e : master.Master6Values) e.Value = 0;
  const auto area = MasterArea(library.EditBank);
  // Takes over the whole area whichever layout it holds; the layout is tested only when packing.
  std::copy(area.begin(), area.end(), library.MasterImage.begin());
  for (int k = 0; k < kMatrix6MasterDataCount; ++k) {
    const int n = Master6EntryOfDataByte(k);
    const int v = ReadSignedDataByte(library.MasterImage, kMasterDataOffset + 2 * k);
    // The four parameterless bytes overwrite one another in entry 99, which packs as 0.
    const int kept = n < kMaster6ParamEntries ? Clamped(kDescriptors.Master6[n], v) : v;
    // The table index is the entry n and not the data byte k; PackMaster6 goes through the same
    // map in the other direction.
    master.Master6Values[n].Value = static_cast<std::int16_t>(kept);
  }
}

void UnpackMaster1000(const LibraryState& library, MasterState& master) {
  InitMasterTables(master);
  const auto area = MasterArea(library.EditBank);
  // Only the first 351 bytes belong to this layout; the rest of the area is left out.
  std::copy_n(area.begin(), kMatrix1000MasterSize, master.Master1000Image.begin());
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i) {
    const int v = ReadSignedDataByte(master.Master1000Image, kMasterDataOffset + 2 * i);
    // Clamping changes the table only. The image and the bank keep the received value until
    // PackMaster1000 writes the table back.
    const int kept = Clamped(kDescriptors.Master1000[i], v);
    master.Master1000Values[i].Value = static_cast<std::int16_t>(kept);
  }
}

bool PackMaster6(LibraryState& library, MasterState& master) {
  const auto area = MasterArea(library.EditBank);
  // Tested before anything is written, so a refusal leaves the bank, the working image and the
  // table as they were.
  if (HeldMasterLayout(area) != MasterLayout::Matrix6) return false;
  // Entry 99 is written to four data bytes below, and unpacking may have left a stored value in
  // it.
  master.Master6Values[kMaster6UnusedEntry].Value = 0;
  // Start from the area, so the header and format byte are kept as received.
  std::copy(area.begin(), area.end(), library.MasterImage.begin());
  // Covers each data byte, so of the received dump only the header and the format byte remain; the
  // checksum and F7 are written next.
  for (int k = 0; k < kMatrix6MasterDataCount; ++k)
    WriteDataByte(library.MasterImage, kMasterDataOffset + 2 * k,
                  master.Master6Values[Master6EntryOfDataByte(k)].Value);
  FinishDump(library.MasterImage, kMatrix6MasterDataCount);
  // The bank is touched only here, once the working image is a complete message.
  std::copy(library.MasterImage.begin(), library.MasterImage.end(), area.begin());
  return true;
}

bool PackMaster1000(LibraryState& library, MasterState& master) {
  const auto area = MasterArea(library.EditBank);
  if (HeldMasterLayout(area) != MasterLayout::Matrix1000) return false;
  // Brings the header and the format byte into the working image, which the loop below does not
  // write.
  std::copy_n(area.begin(), kMatrix1000MasterSize, master.Master1000Image.begin());
  for (int i = 0; i < kMatrix1000MasterDataCount; ++i)
    WriteDataByte(master.Master1000Image, kMasterDataOffset + 2 * i,
                  master.Master1000Values[i].Value);
  FinishDump(master.Master1000Image, kMatrix1000MasterDataCount);
  // Copies 351 bytes, so the last 128 bytes of the area stay as they are.
  std::copy(master.Master1000Image.begin(), master.Master1000Image.end(), area.begin());
  return true;
}

bool SetMasterValue(MasterEntry& entry, int value) {
  // The value is clamped before the comparison, so asking for 30 when the limit of 24 is already
  // stored counts as no change and returns false.
  const int v = std::clamp(value, static_cast<int>(entry.Min), static_cast<int>(entry.Max));
  if (v == entry.Value) return false;
  entry.Value = static_cast<std::int16_t>(v);
  return true;
}

std::string Master6ValueText(const Master6Table& values, int n) {
  if (n < 0 || n >= kMaster6Entries) return {};
  return MasterValueText(kDescriptors.Master6[n].Form, values[n].Value);
}

std::string Master1000ValueText(const Master1000Table& values, int i) {
  if (i < 0 || i >= kMatrix1000MasterDataCount) return {};
  return MasterValueText(kDescriptors.Master1000[i].Form, values[i].Value);
}

bool GroupFlag(const Master1000Table& values, int patch) {
  if (!IsGroupPatch(patch)) return false;
  // Patch 13 is found in data byte 36 + 1 = 37 under the mask 20h. A negative table value works as
  // well, because its low eight bits are those of the stored byte.
  return (values[GroupFlagByte(patch)].Value & GroupFlagMask(patch)) != 0;
}

bool SetGroupFlag(Master1000Table& values, int patch, bool on) {
  // The patch must be tested on its own: GroupFlag gives false outside the range as well, which
  // would look like a flag that is off. Past this line the flag differs from the wanted state, so
  // one toggle sets it.
  if (!IsGroupPatch(patch) || GroupFlag(values, patch) == on) return false;
  return ToggleGroupFlag(values, patch);
}

bool ToggleGroupFlag(Master1000Table& values, int patch) {
  if (!IsGroupPatch(patch)) return false;
  MasterEntry& e = values[GroupFlagByte(patch)];
  // The table holds the byte as a signed value; flip the bit in its unsigned form.
  const int byte = (e.Value & 0xFF) ^ GroupFlagMask(patch);
  // Brings the byte back to the signed form that unpacking gives. Switching on patch 7 in a zero
  // byte makes 128, which is stored as -128; toggling it again masks that to 80h and returns to 0.
  e.Value = static_cast<std::int16_t>(byte > 127 ? byte - 256 : byte);
  return true;
}

std::string_view GroupFlagText(bool on) { return OffOnTexts[on ? 1 : 0]; }

}  // namespace talvo
