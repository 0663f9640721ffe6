#include "platform/devices/cards.h"

#include "platform/devices/opl2.h"
#include "platform/devices/ultrasound.h"

namespace pc {

std::vector<std::unique_ptr<Bus::Device>> FitCards(Bus& bus, const MachineConfig& config) {
  std::vector<std::unique_ptr<Bus::Device>> cards;
  if (config.ultrasound) cards.push_back(std::make_unique<Ultrasound>(bus, *config.ultrasound));  // --gus, --no-gus
  if (config.adlib) cards.push_back(std::make_unique<Opl2>(bus, config.unheard));                  // --no-adlib
  return cards;
}

}  // namespace pc
