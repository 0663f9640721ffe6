#include "platform/bios/bios.h"

#include <algorithm>

#include "platform/bios/bda.h"
#include "platform/bytes.h"
#include "platform/bios/mouse.h"

namespace pc {

// --- Power-on --------------------------------------------------------------------------------------

Bios::Bios(Machine& machine)
    : machine_(machine), bda_(machine.Ram(bda::kSegment)), host_(machine),
      console_(std::make_unique<TextConsole>(machine)) {
  machine_.SetVector(0x10, machine_.InstallHandler([this](Regs& r) { Int10(r); }));
  machine_.SetVector(0x16, machine_.InstallHandler([this](Regs& r) { Int16(r); }));
  machine_.SetVector(0x09, machine_.InstallHandler([this](Regs& r) { Int09(r); }));
  machine_.SetVector(0x08, machine_.InstallHandler([this](Regs& r) { Int08(r); }));
  machine_.SetVector(0x1C, machine_.InstallHandler([](Regs&) {}));
  if (machine_.config().mouse) mouse_ = std::make_unique<MouseDriver>(machine_);

  // The keyboard's type-ahead ring, empty.
  SetWord(bda_ + bda::kKeyBufferStart, bda::kKeyBuffer);
  SetWord(bda_ + bda::kKeyBufferStop, bda::kKeyBufferEnd);
  SetWord(bda_ + bda::kKeyHead, bda::kKeyBuffer);
  SetWord(bda_ + bda::kKeyTail, bda::kKeyBuffer);

  // The tick count of the configured time of day: 1193182 / 65536 ticks a second.
  const TimeOfDay& t = machine_.config().time_of_day;
  const int64_t hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100LL + t.hundredths;
  // The day has a little more than 1800B0h ticks; the last fraction of a tick before midnight counts as the
  // day's last tick.
  const int64_t ticks = std::min<int64_t>(hundredths * kPitHz / (65536 * 100), bda::kTicksPerDay - 1);
  SetDword(bda_ + bda::kTicks, static_cast<uint32_t>(ticks));

  SetMode(0x03);
  WritePrompt();
  console_->SetAttribute(0x07);
}

Bios::~Bios() = default;

// The DOS prompt with the command the user typed, at the top left; the cursor on the next line. The
// user typed it on the host too, so it is not mirrored there.
void Bios::WritePrompt() {
  const std::string& prompt = machine_.config().prompt;
  if (prompt.empty()) return;
  const int columns = Word(bda_ + bda::kColumns);
  int cell = 0;
  for (char ch : prompt) {
    machine_.PokeW(0xB800, static_cast<uint16_t>(2 * cell), static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(ch)));
    ++cell;
  }
  const int row = (cell + columns - 1) / columns;
  SetCursorPosition(0, static_cast<uint8_t>(row), 0);
}

uint16_t Bios::Crtc() const { return Word(bda_ + bda::kCrtcPort); }

}  // namespace pc
