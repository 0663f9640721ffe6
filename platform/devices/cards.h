// The cards a machine may hold besides its board (the timer, the keyboard controller and the VGA), in
// one list: each is fitted when the machine's configuration has it, in the list's order, and then sits
// on the bus on its own (bus.h). A new card is its own file, a line in FitCards and its field of
// MachineConfig beside the others.
#pragma once

#include <memory>
#include <vector>

#include "platform/bus.h"
#include "platform/machine.h"

namespace pc {

// The cards of the configuration, built on the bus (their ports mapped, their sound in the mixer).
std::vector<std::unique_ptr<Bus::Device>> FitCards(Bus& bus, const MachineConfig& config);

}  // namespace pc
