// What a device of the machine reaches of it: the clock, the port bus, work on the clock, the interrupt
// request lines, the sound mixer, and the notice that the program waits for a key.
//
// The Machine is a Bus, and a device is given the Bus, never the Machine: a card cannot call the BIOS,
// DOS or another device, as a card on a real bus cannot. A device maps its ports and adds its work on the
// clock when it is built; the machine builds the board's devices itself and its cards from one list
// (devices/cards.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace pc {

namespace audio { class Mixer; }
class Pic;

class Bus {
 public:
  // A device that the machine owns through the list of its cards (devices/cards.h).
  struct Device {
    virtual ~Device() = default;
  };

  // A device on the bus: ports first..last go to it.
  struct PortDevice {
    virtual ~PortDevice() = default;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
    // After a read of port that returned value; back_to_back when it came straight after the last read of
    // the same port with nothing else in between. A device whose value changes with time and that sees
    // the program waiting for the change answers when it comes: the machine lets time run to it and
    // reads again (so a polling loop costs one read per change, not thousands). 0: no answer.
    virtual Picos NextChange(uint16_t /*port*/, uint8_t /*value*/, bool /*back_to_back*/) { return 0; }
    // The reads of a busy wait (InUntil): after a read of port at Now(), further reads, each back to back
    // with the one before and `each` after it, with the waits for NextChange that In makes, up to the
    // first whose value v has (v & mask) == want, or up to the last of them whose every step ends before
    // limit. A device that can tell what those reads would find answers for them: it leaves itself as
    // they would have, and returns how many reads it answered for (0: none, the machine reads itself),
    // the time of the last one and the value it found.
    struct Reads {
      uint64_t count = 0;
      Picos time = 0;
      uint8_t value = 0;
    };
    virtual Reads ReadsAhead(uint16_t /*port*/, uint8_t /*mask*/, uint8_t /*want*/, Picos /*each*/, Picos /*limit*/) {
      return {};
    }
  };
  void MapPorts(uint16_t first, uint16_t last, PortDevice* device);

  // A device with work on the clock.
  struct TimedDevice {
    virtual ~TimedDevice() = default;
    virtual Picos NextEvent() const = 0;  // the earliest time it must run again
    virtual void RunUntil(Picos now) = 0;
  };
  void AddTimedDevice(TimedDevice* device);
  // A device whose next event moved earlier tells the machine.
  void Reschedule() { next_deadline_ = 0; }
  // The same, with the time it moved to (no earlier than now).
  void RescheduleBy(Picos t) { next_deadline_ = std::min(next_deadline_, t); }

  // The virtual time now.
  Picos Now() const { return now_; }

  // A device raises its interrupt request line (at the 8259).
  // The machine takes a request that a step off its clock lets through at the next scan-line start.
  virtual void RaiseIrq(int irq);

  // The sound output: sources (the cards, the music players) add themselves, outputs take the samples.
  audio::Mixer& mixer() { return *mixer_; }

  // The program waits for a key that has not come: the BIOS's key wait or key check found its buffer
  // empty, or a read of the keyboard port found no new key. `how` says which. The listener (see
  // Machine::SetKeyWaitListener) hears of the first such wait only, and is dropped then.
  void KeyWait(std::string_view how) {
    if (!key_wait_) return;
    const auto listener = std::move(key_wait_);
    key_wait_ = {};
    listener(how);
  }

 protected:
  Bus();
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  Picos now_ = 0;
  Picos next_deadline_ = 0;
  std::vector<PortDevice*> ports_;
  std::vector<TimedDevice*> timed_;
  // Made before the devices and gone after them: every device may hold on to them.
  std::unique_ptr<audio::Mixer> mixer_;
  std::unique_ptr<Pic> pic_;
  std::function<void(std::string_view)> key_wait_;
};

}  // namespace pc
