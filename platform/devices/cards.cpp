/*
 * Turns card choices into devices on the bus. The list in Cards supplies both the default slots
 * and the option handlers; a handler edits the configuration through Fit or Remove, and nothing is
 * built until FitCards calls each slot's build function. Options therefore have to be applied
 * before FitCards runs. A card's name is the key that ties its list entry, its slot and its
 * removal together.
 */
#include "platform/devices/cards.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/devices/opl2.h"
#include "platform/devices/ultrasound.h"
#include "platform/quote.h"

namespace pc {
namespace {

std::unique_ptr<Bus::Device> BuildAdlib(Bus& bus, const MachineConfig& config) {
  return std::make_unique<Opl2>(bus, config.unheard);
}

}  // namespace

// The jumpers are captured by value, so the slot can be copied and built long after the argument
// is gone.
CardSlot UltrasoundCard(const UltrasoundConfig& jumpers) {
  return {"gus", [jumpers](Bus& bus, const MachineConfig&) { return std::make_unique<Ultrasound>(bus, jumpers); }};
}

const std::vector<Card>& Cards() {
  // Built once, on the first call, so references to the entries stay valid afterwards. The default
  // UltraSound and the one from --gus go through the same UltrasoundCard builder and differ only
  // in their jumpers.
  static const std::vector<Card> cards = {
      {.name = "gus",
       .standard = UltrasoundCard({}).build,
       .options = {{.name = "--gus", .value = "PORT[:KB]",
                    .help = "The UltraSound's port (hex) and memory in KB (default 240:1024)",
                    .set = [](MachineConfig& c, const std::string& v) { c.Fit(UltrasoundCard(ParseGusOption(v))); }},
                   {.name = "--no-gus", .help = "A machine without an UltraSound", .excludes = {"--gus"},
                    .set = [](MachineConfig& c, const std::string&) { c.Remove("gus"); }}}},
      {.name = "adlib",
       .standard = BuildAdlib,
       .options = {{.name = "--no-adlib", .help = "A machine without an AdLib card",
                    .set = [](MachineConfig& c, const std::string&) { c.Remove("adlib"); }}}},
  };
  return cards;
}

std::vector<CardSlot> StandardCards() {
  std::vector<CardSlot> slots;
  for (const Card& card : Cards()) {
    // An empty build function marks a card that is fitted only on request.
    if (card.standard) slots.push_back({card.name, card.standard});
  }
  return slots;
}

void MachineConfig::Fit(CardSlot slot) {
  // A slot of the same name is replaced where it stands, which keeps one card per name and leaves
  // the build order unchanged; a new name goes to the end.
  const auto same = std::find_if(cards.begin(), cards.end(), [&](const CardSlot& s) { return s.card == slot.card; });
  if (same != cards.end()) *same = std::move(slot);
  else cards.push_back(std::move(slot));
}

void MachineConfig::Remove(std::string_view card) {
  // Removing a card that is not fitted changes nothing.
  std::erase_if(cards, [card](const CardSlot& s) { return s.card == card; });
}

std::vector<std::unique_ptr<Bus::Device>> FitCards(Bus& bus, const MachineConfig& config) {
  std::vector<std::unique_ptr<Bus::Device>> cards;
  for (const CardSlot& slot : config.cards) cards.push_back(slot.build(bus, config));
  return cards;
}

UltrasoundConfig ParseGusOption(const std::string& text) {
  const auto fail = [&text](const std::string& why) -> OptionError {
    return OptionError("--gus: " + why + " in '" + Quote(text) + "' (expected PORT[:KB], e.g. 240:1024)");
  };
  std::string_view port_text = text;
  std::string_view kb_text;
  if (const auto colon = port_text.find(':'); colon != std::string_view::npos) {
    kb_text = port_text.substr(colon + 1);
    port_text = port_text.substr(0, colon);
    // "240:" is rejected here, because further down an empty size means that none was given and
    // the default stays.
    if (kb_text.empty()) throw fail("no memory size after ':'");
  }
  // One hex marker is taken off, either the prefix or the suffix: "0x240", "240h" and "240" all
  // leave "240".
  if (port_text.starts_with("0x") || port_text.starts_with("0X")) port_text.remove_prefix(2);
  else if (port_text.ends_with('h') || port_text.ends_with('H')) port_text.remove_suffix(1);
  const std::optional<long long> port = ParseInteger(port_text, 16);
  // The low four bits must be zero, which leaves only steps of 10h: 245h lies in the range but
  // fails because 245h & Fh is 5.
  if (!port || *port < 0x210 || *port > 0x260 || (*port & 0xF) != 0) {
    throw fail("the port must be hexadecimal 210, 220, 230, 240, 250 or 260");
  }
  UltrasoundConfig c;
  c.base = static_cast<uint16_t>(*port);
  if (!kb_text.empty()) {
    const std::optional<long long> kb = ParseInteger(kb_text, 10);
    if (!kb || (*kb != 256 && *kb != 512 && *kb != 768 && *kb != 1024)) {
      throw fail("the memory must be 256, 512, 768 or 1024 KB");
    }
    c.memory_kb = static_cast<uint16_t>(*kb);
  }
  return c;
}

}  // namespace pc
