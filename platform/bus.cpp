/*
 * Holds the bus's port table and timed-device list, handing interrupt requests to the Pic. Ports
 * nobody maps stay null, and a later mapping of the same port replaces the earlier one.
 */
#include "platform/bus.h"

#include "platform/audio/mixer.h"
#include "platform/pic.h"

namespace pc {

Bus::Bus() : ports_(0x10000, nullptr), mixer_(std::make_unique<audio::Mixer>()), pic_(std::make_unique<Pic>()) {}

Bus::~Bus() = default;

void Bus::MapPorts(uint16_t first, uint16_t last, PortDevice* device) {
  // The counter is wider than a port number: with last = FFFFh a 16-bit one would wrap to 0 and
  // the loop would not end.
  for (uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

void Bus::AddTimedDevice(TimedDevice* device) {
  timed_.push_back(device);
  // The new device may be due before the current deadline, so the deadline is dropped to 0.
  Reschedule();
}

void Bus::RaiseIrq(int irq) { pic_->Raise(irq); }

}  // namespace pc
