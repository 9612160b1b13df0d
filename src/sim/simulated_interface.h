// A virtual MPU-401 with a simulated instrument plugged into it and every event at the
// interface recorded: the whole far side of the program's two ports, in one object, for
// `--midi sim`, the test rig and the benchmarks.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/midi_connection.h"
#include "platform/mpu401.h"
#include "sim/matrix_sim.h"

namespace talvo::sim {

class SimulatedInterface final : public IoPorts, public MidiConnection {
 public:
  SimulatedInterface(Clock& clock, Model model) : synth(model), mpu(clock, synth) {
    mpu.AddObserver(&wire);
  }
  SimulatedInterface(const SimulatedInterface&) = delete;
  SimulatedInterface& operator=(const SimulatedInterface&) = delete;

  std::uint8_t In(std::uint16_t port) override { return mpu.In(port); }
  void Out(std::uint16_t port, std::uint8_t value) override { mpu.Out(port, value); }
  bool Await(std::uint8_t bit, std::int64_t untilMicros) override {
    return mpu.Await(bit, untilMicros);
  }
  void AwaitTaken(std::int64_t untilMicros) override { mpu.AwaitTaken(untilMicros); }
  std::string Description() const override { return synth.Describe(); }

  MatrixSimulator synth;
  WireRecorder wire;
  VirtualMpu401 mpu;
};

}  // namespace talvo::sim
