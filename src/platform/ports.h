// The two I/O ports of the MIDI interface (data 330h, status/command 331h), as the driver
// reads and writes them. The virtual MPU-401 stands behind them; an absent interface reads FFh.
#pragma once

#include <cstdint>

namespace talvo {

inline constexpr std::uint16_t kMpuDataPort = 0x330;
inline constexpr std::uint16_t kMpuStatusPort = 0x331;

class IoPorts {
 public:
  virtual ~IoPorts() = default;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  // Waits until the status bit (40h or 80h) may read clear, or until untilMicros, without
  // polling: on a real clock the interface knows when its output frees and can block on its
  // input. False when it cannot wait so (a fake clock, no interface): the driver then polls.
  virtual bool Await(std::uint8_t /*statusBit*/, std::int64_t /*untilMicros*/) { return false; }
  // Holds the writer of a message, after its last byte, until the interface would have taken
  // that byte had it taken one byte at a time (by untilMicros at the latest). An interface
  // that takes bytes ahead of the wire, so as to wake its writer less often, makes a message
  // end here when it always has; for the others there is nothing to wait for.
  virtual void AwaitTaken(std::int64_t /*untilMicros*/) {}
};

// No interface installed: the bus floats high.
class AbsentPorts final : public IoPorts {
 public:
  std::uint8_t In(std::uint16_t) override { return 0xFF; }
  void Out(std::uint16_t, std::uint8_t) override {}
};

}  // namespace talvo
