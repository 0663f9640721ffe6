// The VGA adapter: its hardware blocks wired together, on the machine's bus and clock.
// (Interface fixed here; the blocks and the renderer are in the files beside it.)
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace pc::vga {

class Vga : public Machine::PortDevice, public Machine::TimedDevice {
 public:
  explicit Vga(Machine& machine);
  ~Vga() override;

  void Reset();

  // Ports 3B0h..3DFh (mapped by the constructor).
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The processor's window: offset 0..1FFFFh from A0000h, through the memory map select of GC 06h.
  uint8_t ReadMem(uint32_t offset);
  void WriteMem(uint32_t offset, uint8_t value);

  // The clock: the next scan-line start; scanning out every line that has started by now.
  Picos NextEvent() const override;
  void RunUntil(Picos now) override;

  // The next time a bit of Input Status 1 changes (for the machine's poll detection).
  Picos NextStatusChange() const;

  void SetFrameHandler(std::function<void(const Frame&)> handler);
  void SetRendering(bool wanted);
  int64_t FrameNumber() const;
};

}  // namespace pc::vga
