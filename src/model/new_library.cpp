// The content of a new library: a starting point that plays on either instrument and that
// every editor accepts without correcting a value.
#include "model/new_library.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace talvo {
namespace {

// The basic patch's values by parameter number; every entry not listed is 0. Every source is
// at full scale and every amount at 0, so turning up one amount gives a usable effect.
constexpr std::pair<int, int> kBasicValues[] = {
    {0, 12},                      // DCO 1 an octave above the bottom of its range
    {3, 31},                      // square pulse, should the pulse be selected
    {6, 2},                       // DCO 1 "Wave" with wave shape 0: a sawtooth
    {7, 3},                       // bend and vibrato levers
    {10, 12}, {13, 31}, {17, 3},  // DCO 2 set like DCO 1 but switched off (wave select 0)
    {18, 1},                      // DCO 2 follows the keyboard through portamento, as DCO 1
    {20, 31},                     // mix at the middle: DCO 1 sounds whichever way it runs
    {21, 127},                    // filter open
    {27, 63},                     // VCA 1 full
    {29, 63},                     // VCA 2 fully under ENV 2
    {33, 9},                      // tracking generator: keyboard in ...
    {34, 0}, {35, 16}, {36, 32}, {37, 48}, {38, 63},  // ... a straight line out
    {53, 63}, {54, 10}, {55, 63},  // ENV 1: full sustain, short release, full amplitude
    {63, 63}, {64, 10}, {65, 63},  // ENV 2 likewise: the amplitude envelope
    {73, 63}, {74, 10}, {75, 63},  // ENV 3 likewise
    {80, 30}, {84, 63}, {88, 9},   // LFO 1: moderate speed, full amplitude, samples the keyboard
    {90, 30}, {94, 63}, {98, 9},   // LFO 2 likewise
};

}  // namespace

PatchDump MakeBasicPatch(int n) {
  assert(n >= 0 && n < kPatchCount);
  PatchDump dump{};
  std::copy(kPatchDumpHeader.begin(), kPatchDumpHeader.end(), dump.begin());
  dump[kDumpNumberOffset] = static_cast<std::uint8_t>(n);
  PatchName name{'B', 'A', 'S', 'I', 'C', ' ', '0', '0'};
  name[6] = static_cast<std::uint8_t>('0' + n / 10);
  name[7] = static_cast<std::uint8_t>('0' + n % 10);
  EncodeName(name, std::span(dump).subspan(kDumpNameOffset, 2 * kPatchNameLength));
  PatchValueTable values{};
  for (const auto& [entry, value] : kBasicValues)
    values[entry].Value = static_cast<std::int16_t>(value);
  dump[kPatchEndOffset] = kSysExEnd;
  EncodePatchValues(values, dump);
  return dump;
}

SplitDump MakeNewSplit(int n) {
  assert(n >= 0 && n < kSplitCount);
  // Data bytes: six name characters, two bytes the split editor carries unchanged (blanks, as
  // in the placeholder splits a Matrix-1000 sends), then the ten split parameters.
  const std::array<int, kSplitDataBytes> data{
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      59,  // left limit: the left zone ends just below middle C
      0,   // left transpose
      1,   // left zone on MIDI
      60,  // right limit: the right zone starts at middle C
      0,   // right transpose
      1,   // right zone on MIDI
      0,   // balance
      0,   // voice zone 2/4
      0,   // low patch
      1,   // high patch
  };
  SplitDump dump{};
  std::copy(kSplitDumpHeader.begin(), kSplitDumpHeader.end(), dump.begin());
  dump[kDumpNumberOffset] = static_cast<std::uint8_t>(n);
  for (int k = 0; k < kSplitNameLength; ++k) {
    const NameCode code = EncodeNameChar(static_cast<std::uint8_t>(data[k]));
    dump[kDumpNameOffset + 2 * k] = code.Low;
    dump[kDumpNameOffset + 2 * k + 1] = code.High;
  }
  for (int k = kSplitNameLength; k < kSplitDataBytes; ++k)
    WriteDataByte(dump, kDumpNameOffset + 2 * k, data[k]);
  dump[kSplitDumpSize - 2] = NibbleChecksum(dump, kDumpNameOffset, kSplitDataBytes);
  dump[kSplitDumpSize - 1] = kSysExEnd;
  return dump;
}

MasterDump MakeMatrix6Master() {
  // The first 36 data bytes in dump order; the patch map rows follow.
  constexpr std::array<int, 36> kSettings{
      0,   // (no parameter)
      30,  // vibrato speed
      0,   // vibrato speed modulation source: off
      0,   // vibrato amplitude
      0,   // vibrato waveform: triangle
      0,   // vibrato speed modulation amount
      1,   // vibrato amplitude modulation source: lever 2, the modulation wheel
      63,  // vibrato amplitude modulation amount
      0,   // master tune
      0,   // velocity scale: linear
      63,  // velocity sensitivity
      0,   // basic channel 1
      0,   // omni mode off
      1,   // controllers on
      1,   // program changes on
      1,   // SysEx on
      1,   // local control on
      4,   // pedal 1: foot controller
      64,  // pedal 2: sustain
      1,   // lever 2: modulation wheel
      2,   // lever 3: breath controller
      0,   // pedal 2 not inverted
      0,   // levers not inverted
      27,  // display brightness
      0,   // SQUICK off
      0,   // patch map echo off
      0,   // stereo output off
      0,   // (no parameter)
      5,   // pressure standoff
      0,   // spillover off
      0,   // (no parameter)
      0,   // active sensing off
      0,   // MIDI echo off
      0,   // patch map off
      0,   // (no parameter)
      0,   // mono mode off
  };
  MasterDump dump{};
  std::copy(kMatrix6MasterHeader.begin(), kMatrix6MasterHeader.end(), dump.begin());
  constexpr std::size_t kData = kMatrix6MasterHeader.size();
  for (std::size_t k = 0; k < kSettings.size(); ++k)
    WriteDataByte(dump, kData + 2 * k, kSettings[k]);
  for (int row = 0; row < kPatchCount; ++row) {
    WriteDataByte(dump, kData + 2 * (kSettings.size() + row), row);                // In
    WriteDataByte(dump, kData + 2 * (kSettings.size() + kPatchCount + row), row);  // Out
  }
  dump[kMasterAreaSize - 2] = NibbleChecksum(dump, kData, kMatrix6MasterDataBytes);
  dump[kMasterAreaSize - 1] = kSysExEnd;
  return dump;
}

BankImage MakeNewLibrary() {
  BankImage image{};
  for (int n = 0; n < kPatchCount; ++n) {
    const PatchDump patch = MakeBasicPatch(n);
    std::copy(patch.begin(), patch.end(),
              image.begin() + static_cast<std::ptrdiff_t>(PatchOffset(n)));
  }
  for (int n = 0; n < kSplitCount; ++n) {
    const SplitDump split = MakeNewSplit(n);
    std::copy(split.begin(), split.end(),
              image.begin() + static_cast<std::ptrdiff_t>(SplitOffset(n)));
  }
  const MasterDump master = MakeMatrix6Master();
  std::copy(master.begin(), master.end(),
            image.begin() + static_cast<std::ptrdiff_t>(kMasterOffset));
  return image;
}

}  // namespace talvo
