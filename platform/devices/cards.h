// The cards a machine may hold besides its board (the timer, the keyboard controller and the VGA), in
// one list (Cards): each card's entry says whether a machine has it unless told otherwise, how it is
// built, and the command-line options that fit it with other settings or take it out. A configuration
// holds the cards it fits (MachineConfig::cards); the machine builds them in that order, and each then
// sits on the bus on its own (bus.h). A new card is its own file and its entry in the list.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/devices/ultrasound_map.h"
#include "platform/machine.h"
#include "platform/option_values.h"

namespace pc {

// An option that changes a card of the configuration.
struct CardOption {
  std::string name{};                  // "--gus"
  std::string value{};                 // its value's name in --help ("PORT[:KB]"); empty: a flag, no value
  std::string help{};                  // its line in --help
  std::vector<std::string> excludes{};  // options (before it in the list) it may not be given with
  // Fits the card with the settings of the value ("" for a flag) or takes it out; throws OptionError
  // naming the option.
  std::function<void(MachineConfig&, const std::string& value)> set{};
};

struct Card {
  std::string name{};  // the card's name in a configuration and in ProgramInfo::cards ("gus")
  // The card as a machine has it unless an option says otherwise; empty: not fitted unless asked for.
  std::function<std::unique_ptr<Bus::Device>(Bus&, const MachineConfig&)> standard{};
  std::vector<CardOption> options{};  // in the order --help lists them
};

// Every card, in the order a machine fits them.
const std::vector<Card>& Cards();

// The cards of the configuration, built on the bus (their ports mapped, their sound in the mixer).
std::vector<std::unique_ptr<Bus::Device>> FitCards(Bus& bus, const MachineConfig& config);

// The UltraSound with these jumpers, for MachineConfig::Fit (what --gus fits).
CardSlot UltrasoundCard(const UltrasoundConfig& jumpers);

// "240", "240:512", "0x260:256": the UltraSound's base port (hex, 210h..260h in steps of 10h) and its
// memory in KB (256, 512, 768 or 1024; 1024 when left out). Throws OptionError naming --gus.
UltrasoundConfig ParseGusOption(const std::string& text);

}  // namespace pc
