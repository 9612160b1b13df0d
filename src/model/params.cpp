// The patch parameter descriptors and value texts.
#include "model/params.h"

#include <cassert>

namespace talvo {
namespace {

using F = ValueForm;

// One hand-written line of kParamRows, its fields in the order of ParamInfo so that
// BuildDescriptors can hand them on by position. A row carries no parameter number: its place in
// the array is the number, and the numbers at the line ends are for the reader alone. Inserting or
// dropping a row renumbers all rows after it.
struct Row {
  int Page;
  std::string_view Group;
  std::string_view Label;
  // Both ends are inclusive. For a list form they are indexes and may cover just part of the list:
  // Wave Select runs 0 to 3 for DCO 1 and 0 to 4 for DCO 2 over the same texts, so "Noise" is in
  // range for DCO 2 alone. The ModSource rows start at 1, which leaves out the blank entry at
  // index 0.
  std::int16_t Min, Max;
  ValueForm Form;
  // Index of the parameter byte, not an offset into the dump, where each such byte takes up two
  // places; -1 for an unassigned number. DumpParamValue finds its byte through DumpEntry instead,
  // so the two mappings have to agree.
  int DumpByte;
};

// Parameters 0..99: page, section heading, label, range, display form, dump byte.
constexpr std::array<Row, kParamLabelCount> kParamRows{{
    {1, "DCO 1", "Frequency", 0, 63, F::Number, 1},                 // 00
    {1, "DCO 1", "Freq Mod by LFO1", -63, 63, F::Number, 78},       // 01
    {1, "DCO 1", "Sync", 0, 3, F::Number, 17},                      // 02
    {1, "DCO 1", "Pulse Width", 0, 63, F::Number, 3},               // 03
    {1, "DCO 1", "PW Mod by LFO2", -63, 63, F::Number, 79},         // 04
    {1, "DCO 1", "Wave Shape", 0, 63, F::Number, 2},                // 05
    {1, "DCO 1", "Wave Select", 0, 3, F::WaveSelect, 5},            // 06
    {1, "DCO 1", "Levers", 0, 3, F::Lever, 4},                      // 07
    {1, "DCO 1", "Keyboard/Porta", 0, 1, F::Dco1Kbd, 13},           // 08
    {1, "DCO 1", "Key Click", 0, 1, F::OffOn, 14},                  // 09
    {1, "DCO 2", "Frequency", 0, 63, F::Number, 6},                 // 10
    {1, "DCO 2", "Freq Mod by LFO1", -63, 63, F::Number, 80},       // 11
    {1, "DCO 2", "Detune", -31, 31, F::Number, 11},                 // 12
    {1, "DCO 2", "Pulse Width", 0, 63, F::Number, 8},               // 13
    {1, "DCO 2", "PW Mod by LFO2", -63, 63, F::Number, 81},         // 14
    {1, "DCO 2", "Wave Shape", 0, 63, F::Number, 7},                // 15
    {1, "DCO 2", "Wave Select", 0, 4, F::WaveSelect, 10},           // 16
    {1, "DCO 2", "Levers", 0, 3, F::Lever, 9},                      // 17
    {1, "DCO 2", "Keyboard/Porta", 0, 2, F::KbdPorta, 15},          // 18
    {1, "DCO 2", "Key Click", 0, 1, F::OffOn, 16},                  // 19
    {1, "VCF/VCA", "Balance", 0, 63, F::Number, 12},                // 20
    {1, "VCF/VCA", "Frequency", 0, 127, F::Number, 18},             // 21
    {1, "VCF/VCA", "Freq Mod by ENV1", -63, 63, F::Number, 82},     // 22
    {1, "VCF/VCA", "Freq Mod by Pres", -63, 63, F::Number, 83},     // 23
    {1, "VCF/VCA", "Resonance", 0, 63, F::Number, 19},              // 24
    {1, "VCF/VCA", "Levers", 0, 3, F::Lever, 20},                   // 25
    {1, "VCF/VCA", "Keyboard/Porta", 0, 2, F::KbdPorta, 21},        // 26
    {1, "VCF/VCA", "VCA1 Volume", 0, 63, F::Number, 23},            // 27
    {1, "VCF/VCA", "VCA1 Mod by Vel", -63, 63, F::Number, 84},      // 28
    {1, "VCF/VCA", "VCA2 Mod by ENV2", -63, 63, F::Number, 85},     // 29
    {2, "FM/TRACK", "VCF FM Amount", 0, 63, F::Number, 22},         // 30
    {2, "FM/TRACK", "FM Mod by ENV3", -63, 63, F::Number, 92},      // 31
    {2, "FM/TRACK", "FM Mod by Pres", -63, 63, F::Number, 93},      // 32
    {2, "FM/TRACK", "Track Input", 1, 20, F::ModSource, 68},        // 33
    {2, "FM/TRACK", "Track Point 1", 0, 63, F::Number, 69},         // 34
    {2, "FM/TRACK", "Track Point 2", 0, 63, F::Number, 70},         // 35
    {2, "FM/TRACK", "Track Point 3", 0, 63, F::Number, 71},         // 36
    {2, "FM/TRACK", "Track Point 4", 0, 63, F::Number, 72},         // 37
    {2, "FM/TRACK", "Track Point 5", 0, 63, F::Number, 73},         // 38
    {2, "FM/TRACK", "", 0, 0, F::Nothing, -1},                      // 39
    {2, "RAMP/PORTA", "Ramp 1 Rate", 0, 63, F::Number, 74},         // 40
    {2, "RAMP/PORTA", "Ramp 1 Trigger", 0, 3, F::RampTrigger, 75},  // 41
    {2, "RAMP/PORTA", "Ramp 2 Rate", 0, 63, F::Number, 76},         // 42
    {2, "RAMP/PORTA", "Ramp 2 Trigger", 0, 3, F::RampTrigger, 77},  // 43
    {2, "RAMP/PORTA", "Portamento Rate", 0, 63, F::Number, 24},     // 44
    {2, "RAMP/PORTA", "Port Mod By Vel", -63, 63, F::Number, 91},   // 45
    {2, "RAMP/PORTA", "Portamento Mode", 0, 2, F::PortaMode, 25},   // 46
    {2, "RAMP/PORTA", "Legato Porta", 0, 1, F::OffOn, 26},          // 47
    {2, "RAMP/PORTA", "Keyboard Mode", 0, 3, F::KbdMode, 0},        // 48
    {2, "RAMP/PORTA", "", 0, 0, F::Nothing, -1},                    // 49
    {3, "ENV 1", "Delay", 0, 63, F::Number, 42},                    // 50
    {3, "ENV 1", "Attack", 0, 63, F::Number, 43},                   // 51
    {3, "ENV 1", "Decay", 0, 63, F::Number, 44},                    // 52
    {3, "ENV 1", "Sustain", 0, 63, F::Number, 45},                  // 53
    {3, "ENV 1", "Release", 0, 63, F::Number, 46},                  // 54
    {3, "ENV 1", "Amplitude", 0, 63, F::Number, 47},                // 55
    {3, "ENV 1", "Amp Mod by Vel", -63, 63, F::Number, 86},         // 56
    {3, "ENV 1", "Trigger Mode", 0, 7, F::EnvTrigger, 41},          // 57
    {3, "ENV 1", "Envelope Mode", 0, 3, F::EnvMode, 49},            // 58
    {3, "ENV 1", "LFO 1 Trigger", 0, 2, F::EnvLfoTrigger, 48},      // 59
    {3, "ENV 2", "Delay", 0, 63, F::Number, 51},                    // 60
    {3, "ENV 2", "Attack", 0, 63, F::Number, 52},                   // 61
    {3, "ENV 2", "Decay", 0, 63, F::Number, 53},                    // 62
    {3, "ENV 2", "Sustain", 0, 63, F::Number, 54},                  // 63
    {3, "ENV 2", "Release", 0, 63, F::Number, 55},                  // 64
    {3, "ENV 2", "Amplitude", 0, 63, F::Number, 56},                // 65
    {3, "ENV 2", "Amp Mod by Vel", -63, 63, F::Number, 87},         // 66
    {3, "ENV 2", "Trigger Mode", 0, 7, F::EnvTrigger, 50},          // 67
    {3, "ENV 2", "Envelope Mode", 0, 3, F::EnvMode, 58},            // 68
    {3, "ENV 2", "LFO 1 Trigger", 0, 2, F::EnvLfoTrigger, 57},      // 69
    {3, "ENV 3", "Delay", 0, 63, F::Number, 60},                    // 70
    {3, "ENV 3", "Attack", 0, 63, F::Number, 61},                   // 71
    {3, "ENV 3", "Decay", 0, 63, F::Number, 62},                    // 72
    {3, "ENV 3", "Sustain", 0, 63, F::Number, 63},                  // 73
    {3, "ENV 3", "Release", 0, 63, F::Number, 64},                  // 74
    {3, "ENV 3", "Amplitude", 0, 63, F::Number, 65},                // 75
    {3, "ENV 3", "Amp Mod by Vel", -63, 63, F::Number, 88},         // 76
    {3, "ENV 3", "Trigger Mode", 0, 7, F::EnvTrigger, 59},          // 77
    {3, "ENV 3", "Envelope Mode", 0, 3, F::EnvMode, 67},            // 78
    {3, "ENV 3", "LFO 1 Trigger", 0, 2, F::EnvLfoTrigger, 66},      // 79
    {4, "LFO 1", "Speed", 0, 63, F::Number, 27},                    // 80
    {4, "LFO 1", "Spd Mod by Pres", -63, 63, F::Number, 94},        // 81
    {4, "LFO 1", "Waveform", 0, 6, F::LfoWave, 30},                 // 82
    {4, "LFO 1", "Retrigger Point", 0, 63, F::Number, 31},          // 83
    {4, "LFO 1", "Amplitude", 0, 63, F::Number, 33},                // 84
    {4, "LFO 1", "Amp Mod by Rmp 1", -63, 63, F::Number, 89},       // 85
    {4, "LFO 1", "Trigger Mode", 0, 3, F::LfoTrigger, 28},          // 86
    {4, "LFO 1", "Lag", 0, 1, F::OffOn, 29},                        // 87
    {4, "LFO 1", "Sample Input", 1, 20, F::ModSource, 32},          // 88
    {4, "LFO 1", "", 0, 0, F::Nothing, -1},                         // 89
    {4, "LFO 2", "Speed", 0, 63, F::Number, 34},                    // 90
    {4, "LFO 2", "Spd Mod by Kybd", -63, 63, F::Number, 95},        // 91
    {4, "LFO 2", "Waveform", 0, 6, F::LfoWave, 37},                 // 92
    {4, "LFO 2", "Retrigger Point", 0, 63, F::Number, 38},          // 93
    {4, "LFO 2", "Amplitude", 0, 63, F::Number, 40},                // 94
    {4, "LFO 2", "Amp Mod by Rmp 1", -63, 63, F::Number, 90},       // 95
    {4, "LFO 2", "Trigger Mode", 0, 3, F::LfoTrigger, 35},          // 96
    {4, "LFO 2", "Lag", 0, 1, F::OffOn, 36},                        // 97
    {4, "LFO 2", "Sample Input", 1, 20, F::ModSource, 39},          // 98
    {4, "LFO 2", "", 0, 0, F::Nothing, -1},                         // 99
}};

// Runs at compile time: the rows give entries 0 to 99, the bus entries are computed because they
// repeat in threes, and what neither loop touches keeps the defaults of ParamInfo. An index
// outside either array would stop the build.
constexpr std::array<ParamInfo, kParamEntries> BuildDescriptors() {
  std::array<ParamInfo, kParamEntries> d{};
  for (int n = 0; n < kParamLabelCount; ++n) {
    const Row& r = kParamRows[n];
    d[n] = {r.Page, r.Group, r.Label, r.Min, r.Max, r.Form, r.DumpByte};
  }
  // Label is left empty for the bus entries; their text names are made in patch_text.cpp from the
  // bus number and the column.
  for (int n = kFirstBusEntry; n <= kLastBusEntry; ++n) {
    ParamInfo& e = d[n];
    e.Page = 5;
    e.Group = "Matrix Modulation";
    // The bus bytes follow the kDumpOrderSize bytes of the numbered parameters, one per entry in
    // entry order: entry 103, the source of bus 1, gets kDumpOrderSize + 3.
    e.DumpByte = kDumpOrderSize + (n - kFirstBusEntry);
    // The remainder tells the column within a bus. Entry 107 is 7 past the first: 7 % 3 = 1 makes
    // it an amount, and 7 / 3 = 2 puts it on bus 2.
    switch ((n - kFirstBusEntry) % 3) {
      // Unlike the ModSource rows above, a bus may have source 0, the blank entry. The upper
      // limits 20 here and 32 for the destination are the last indexes of ModSourceTexts and
      // ModDestTexts; a list that changes length needs its limit changed too.
      case 0: e.Min = 0, e.Max = 20, e.Form = F::ModSource; break;
      case 1: e.Min = -63, e.Max = 63, e.Form = F::Number; break;
      default: e.Min = 0, e.Max = 32, e.Form = F::ModDest; break;
    }
  }
  return d;  // entry 130 stays empty
}

// The texts in here are views of string literals, which live as long as the program, so a
// reference to an entry can be kept.
constexpr std::array<ParamInfo, kParamEntries> kDescriptors = BuildDescriptors();
// Gives ParamDescriptor something lasting to refer to for a bad number. Its form is Nothing and
// its range 0 to 0, so such a number shows as empty text.
constexpr ParamInfo kNoParam{};

}  // namespace

// constinit makes the compiler refuse any run-time initialisation, so code that runs while other
// files set up their globals can already read the labels. The extern declaration in the header is
// what makes this const array visible outside this file.
constinit const std::array<std::string_view, kParamLabelCount> ParamLabels = [] {
  std::array<std::string_view, kParamLabelCount> labels{};
  for (int n = 0; n < kParamLabelCount; ++n) labels[n] = kParamRows[n].Label;
  return labels;
}();

// The position of a text in its list is the stored value, so reordering a list changes what
// existing patches show. A form added to the enum without a case here ends at the empty span, and
// ParamValueText then shows its values as plain numbers.
std::span<const std::string_view> ValueTexts(ValueForm form) {
  switch (form) {
    case F::OffOn: return OffOnTexts;
    case F::Lever: return LeverTexts;
    case F::WaveSelect: return WaveSelectTexts;
    case F::Dco1Kbd: return Dco1KbdTexts;
    case F::KbdPorta: return KbdPortaTexts;
    case F::KbdMode: return KbdModeTexts;
    case F::PortaMode: return PortaModeTexts;
    case F::RampTrigger: return RampTriggerTexts;
    case F::EnvTrigger: return EnvTriggerTexts;
    case F::EnvMode: return EnvModeTexts;
    case F::EnvLfoTrigger: return EnvLfoTriggerTexts;
    case F::LfoWave: return LfoWaveTexts;
    case F::LfoTrigger: return LfoTriggerTexts;
    case F::ModSource: return ModSourceTexts;
    case F::ModDest: return ModDestTexts;
    // The empty span also steers ParseParamValue: it has no texts to try and reports that the
    // input is not a number.
    case F::Number:
    case F::Nothing: break;
  }
  return {};
}

// The bounds are tested here so that callers such as ParamValueText can pass any number on. The
// reference stays good for the whole run.
const ParamInfo& ParamDescriptor(int n) {
  if (n < 0 || n >= kParamEntries) return kNoParam;
  return kDescriptors[n];
}

// Does not clamp: a Value already in the table stays as it is even when it lies outside the range
// set here.
void InitParamTables(PatchValueTable& values) {
  for (int n = 0; n < kParamEntries; ++n) {
    values[n].Min = kDescriptors[n].Min;
    values[n].Max = kDescriptors[n].Max;
  }
}

// Tests the value against the length of the list, not against Min and Max. For parameter 6, value
// 2 gives "Wave", 4 gives "Noise" although its maximum is 3, and 9 gives "9". List texts come back
// with their padding, as in "On "; ParamTextValue strips it.
std::string ParamValueText(int n, int value) {
  const ParamInfo& info = ParamDescriptor(n);
  switch (info.Form) {
    // Numbers outside 0 to 130 end here as well, through the empty descriptor.
    case F::Nothing: return {};
    case F::Number: return std::to_string(value);
    default: {
      const auto texts = ValueTexts(info.Form);
      if (value >= 0 && static_cast<std::size_t>(value) < texts.size())
        return std::string(texts[value]);
      return std::to_string(value);
    }
  }
}

void DrawParamValue(Console& console, const PatchValueTable& values, int n) {
  // ParamValueText copes with any number, but values[n] does not, so a bad n has to leave before
  // the table is read. Nothing is written then.
  if (n < 0 || n >= kParamEntries) return;
  console.Write(ParamValueText(n, values[n].Value));
}

}  // namespace talvo
