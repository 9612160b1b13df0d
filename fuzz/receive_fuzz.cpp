// The receive procedures fed any byte stream on MIDI In through the MPU-401 stand-in: one
// patch, split or master dump, or a whole bank, chosen by the first byte. Every receive ends
// by its time-outs, and whatever it stores leaves a bank the rest of the program can take.
#include <cstdint>
#include <span>

#include "fuzz_machine.h"
#include "midi/receive.h"
#include "model/library.h"
#include "model/master_params.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static fuzz::Machine machine;
  Talvo& t = machine.T();
  machine.Midi().Play(std::span<const std::uint8_t>(data + 2, size - 2));
  const int number = data[1] % 100;
  switch (data[0] % 6) {
    case 0: ReceiveOne(t, number, 'P'); break;
    case 1: ReceiveOne(t, number % 50, 'S'); break;
    case 2: ReceiveOne(t, 0, 'M'); break;
    case 3: ReceiveOne(t, 0, 'N'); break;
    case 4: ReceiveAllMatrix6(t); break;
    default: ReceiveAllMatrix1000(t); break;
  }
  ExtractPatchNames(t.library.EditBank, t.library.PatchNames);
  ExtractSplitNames(t.library.EditBank, t.library.SplitNames);
  UnpackPatch(t.library, number);
  MasterState master;
  InitMasterTables(master);
  UnpackMaster6(t.library, master);
  UnpackMaster1000(t.library, master);
  return 0;
}
