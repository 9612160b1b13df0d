// The descriptors of a single patch's parameters: label, range, page and section heading, the
// value text list each one is shown with, and the text of a value. Constant data; only the
// ranges are copied into a PatchValueTable (InitParamTables).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/library.h"
#include "platform/console.h"

namespace talvo {

// How a value is shown: as a plain number, not at all (the unassigned numbers), or as the
// entry at index Value of one of the value text lists.
enum class ValueForm : std::uint8_t {
  Number,
  Nothing,
  OffOn,
  Lever,
  WaveSelect,
  Dco1Kbd,
  KbdPorta,
  KbdMode,
  PortaMode,
  RampTrigger,
  EnvTrigger,
  EnvMode,
  EnvLfoTrigger,
  LfoWave,
  LfoTrigger,
  ModSource,
  ModDest,
};

inline constexpr std::array<std::string_view, 2> OffOnTexts{"Off", "On "};
inline constexpr std::array<std::string_view, 4> LeverTexts{"Off", "Bend", "Vib", "Both"};
inline constexpr std::array<std::string_view, 5> WaveSelectTexts{"Off", "Pulse", "Wave", "Both",
                                                                 "Noise"};
inline constexpr std::array<std::string_view, 2> Dco1KbdTexts{"Porta", "Kybd"};
inline constexpr std::array<std::string_view, 3> KbdPortaTexts{"Off", "Porta", "Kybd"};
inline constexpr std::array<std::string_view, 4> KbdModeTexts{"Reassgn", "Rotate", "Unison",
                                                              "ReasRob"};
inline constexpr std::array<std::string_view, 3> PortaModeTexts{"Linear", "Constnt", "Expont"};
inline constexpr std::array<std::string_view, 4> RampTriggerTexts{"STRIG", "MTRIG", "XTRIG",
                                                                  "GATEX"};
inline constexpr std::array<std::string_view, 8> EnvTriggerTexts{
    "STRIG", "SRESET", "MTRIG", "MRESET", "XTRIG", "XRESET", "XMTRIG", "XMRESE"};
inline constexpr std::array<std::string_view, 4> EnvModeTexts{"Normal", "DADR", "Free", "Both"};
inline constexpr std::array<std::string_view, 3> EnvLfoTriggerTexts{"Normal", "Gated", "LFO1"};
inline constexpr std::array<std::string_view, 7> LfoWaveTexts{
    "Triangle", "Up Saw", "Down Saw", "Square", "Random", "Noise", "Sampled"};
inline constexpr std::array<std::string_view, 4> LfoTriggerTexts{"Off", "STRIG", "MTRIG", "XTRIG"};
inline constexpr std::array<std::string_view, 21> ModSourceTexts{
    " ",         "ENV 1",    "ENV 2",    "ENV 3",   "LFO 1",     "LFO 2",     "Vibrato",
    "Ramp 1",    "Ramp 2",   "Keyboard", "Porta",   "Trckg Gen", "Kybd Gate", "Velocity",
    "Rel. Vel.", "Pressure", "Pedal 1",  "Pedal 2", "Lever 1",   "Lever 2",   "Lever 3"};
inline constexpr std::array<std::string_view, 33> ModDestTexts{
    " ",                                                                                // 0
    "DCO1 Frequency", "DCO1 Pulse Width", "DCO1 Waveshape",                             // 1..3
    "DCO2 Frequency", "DCO2 Pulse Width", "DCO2 Waveshape",                             // 4..6
    "Mix Level",      "VCF FM Amount",    "VCF Frequency",  "VCF Resonance",            // 7..10
    "VCA 1 Level",    "VCA 2 Level",                                                    // 11, 12
    "Env 1 Delay",    "Env 1 Attack",     "Env 1 Decay",    "Env 1 Release", "Env 1 Amplitude",
    "Env 2 Delay",    "Env 2 Attack",     "Env 2 Decay",    "Env 2 Release", "Env 2 Amplitude",
    "Env 3 Delay",    "Env 3 Attack",     "Env 3 Decay",    "Env 3 Release", "Env 3 Amplitude",
    "LFO 1 Speed",    "LFO 1 Amplitude",  "LFO 2 Speed",    "LFO 2 Amplitude",          // 28..31
    "Porta Time",                                                                       // 32
};

// The texts of a list form; empty for Number and Nothing.
std::span<const std::string_view> ValueTexts(ValueForm form);

// One PatchValues entry's descriptor. The bus entries 100..129 have no label; entries 39, 49,
// 89, 99 and 130 hold no parameter (form Nothing, range 0 to 0, no dump byte).
struct ParamInfo {
  int Page = 0;            // patch page 1..5; 0 for entry 130
  std::string_view Group;  // the section heading it is shown under
  std::string_view Label;  // "" for the unassigned numbers and the bus entries
  std::int16_t Min = 0;
  std::int16_t Max = 0;
  ValueForm Form = ValueForm::Nothing;
  int DumpByte = -1;  // its parameter byte in a patch dump, -1 for none
};

// The descriptor of entry n (0..130); an n outside that range gets the empty descriptor.
const ParamInfo& ParamDescriptor(int n);

// The labels of the parameters 0..99, "" for 39, 49, 89 and 99.
inline constexpr int kParamLabelCount = 100;
extern const std::array<std::string_view, kParamLabelCount> ParamLabels;

// The bus entries: 100 + 3b is bus b's source, 101 + 3b its amount, 102 + 3b its destination.
inline constexpr int kBusCount = 10;
constexpr int BusOfEntry(int n) { return (n - kFirstBusEntry) / 3; }

// Sets Min and Max of entries 0..129 (entry 130 to 0 and 0); Value and Saved are left alone.
void InitParamTables(PatchValueTable& values);

// The display text of value for entry n: nothing for the unassigned numbers, the list entry
// for a list parameter, else the value in plain decimal. A list value outside its list (a
// dump is unpacked unchecked) is shown in plain decimal too: it never reads past the list,
// and the user sees the stored number rather than a made-up text.
std::string ParamValueText(int n, int value);

// Writes the display text of entry n's Value at the console cursor in the current attribute,
// unpadded; the caller clears the field first.
void DrawParamValue(Console& console, const PatchValueTable& values, int n);

}  // namespace talvo
