#include "pxo94nfo/hsc_kit.h"

#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <binstr.h>

#include <algorithm>

#include "platform/devices/opl_map.h"
#include "pxo94nfo/hsc_layout.h"

namespace pxo94nfo {
namespace {

namespace opl = pc::opl;
// The name the player is given: it takes only names that end in ".hsc".
constexpr const char* kSongName = "song.hsc";

}  // namespace

// The OPL interface the player writes through: ports 388h and 389h of the machine, the register number
// then its value. It keeps what it wrote, to see key-ons and the levels at that moment.
class HscKit::PortOpl : public Copl {
 public:
  PortOpl(pc::Machine& machine, HscKit& kit) : machine_(machine), kit_(kit) {}

  void write(int reg, int val) override {
    const auto r = static_cast<uint8_t>(reg);
    const auto v = static_cast<uint8_t>(val);
    machine_.Out(opl::kAddressPort, r);
    machine_.Out(opl::kDataPort, v);
    if (r >= opl::kKeyBlockFnum && r < opl::kKeyBlockFnum + opl::kChannels) {
      const int ch = r - opl::kKeyBlockFnum;
      const bool starts = (v & opl::kKeyOn) && !(written_[r] & opl::kKeyOn);
      written_[r] = v;
      if (starts) {
        const uint8_t op = opl::kModulatorOffset[static_cast<size_t>(ch)];
        kit_.KeyOn(ch, written_[opl::kKslTotalLevel + opl::kCarrierOffset + op] & opl::kTotalLevelMask,
                   written_[opl::kKslTotalLevel + op] & opl::kTotalLevelMask);
      }
      return;
    }
    written_[r] = v;
  }

  // The chip's reset as a driver does it: every register from 01h to F5h set to 0.
  void init() override {
    for (int reg = opl::kTest; reg <= opl::kLastRegister; ++reg) write(reg, 0);
  }

  uint8_t written(uint8_t reg) const { return written_[reg]; }

 private:
  pc::Machine& machine_;
  HscKit& kit_;
  std::array<uint8_t, 256> written_{};
};

// The song as a file: a read-only stream over the song's memory, where it lies.
class HscKit::SongProvider : public CFileProvider {
 public:
  SongProvider(const uint8_t* song, size_t size) : song_(song), size_(size) {}
  binistream* open(std::string) const override {
    // The stream only reads; libbinio's memory streams share a base with the writing one, which takes a
    // non-const pointer.
    return new binisstream(const_cast<uint8_t*>(song_), size_);
  }
  void close(binistream* f) const override { delete f; }

 private:
  const uint8_t* song_;
  size_t size_;
};

HscKit::HscKit(pc::Machine& machine)
    : machine_(machine), opl_(std::make_unique<PortOpl>(machine, *this)),
      player_(std::make_unique<ChscPlayer>(opl_.get())) {
  entry_ = machine_.InstallHandler([this](pc::Regs& r) { Call(r); });
  tick_handler_ = machine_.InstallHandler([this](pc::Regs& r) { Tick(r); });
}

HscKit::~HscKit() {
  // The machine may be going away with us: give the tick back without letting time pass.
  if (playing_) machine_.SetVector(kUserTick, old_tick_);
}

namespace {

// Whether the player can play the song of length bytes within its own tables. As it loads, the player
// makes every order entry that names no pattern of the song (beyond the patterns the length holds, or
// past pattern 31h) the song's end; at the end it goes on at entry 0, and at a jump at the entry jumped to,
// taking either as a pattern number without a further look. So entry 0 and every entry a jump leads to
// must be a pattern; and a cell that sets an instrument must name one of the 128.
bool PlayerCanPlay(const uint8_t* song, size_t length) {
  const size_t patterns = (length - hsc::kPatternOffset) / hsc::kPatternBytes;
  std::array<uint8_t, hsc::kOrderLength> order{};
  for (size_t i = 0; i < order.size(); ++i) {
    const uint8_t e = song[hsc::kOrderOffset + i];
    order[i] = (e & 0x7F) > 0x31 || (e & 0x7Fu) >= patterns ? hsc::kOrderEnd : e;
  }
  const auto pattern = [&](size_t i) { return i < order.size() && order[i] < hsc::kOrderJump; };
  if (!pattern(0)) return false;
  for (const uint8_t e : order) {
    if (e >= hsc::kOrderJump && e != hsc::kOrderEnd && !pattern(e & 0x7F)) return false;
  }
  for (size_t cell = 0; cell < patterns * hsc::kRows * hsc::kChannels; ++cell) {
    const uint8_t* c = song + hsc::kPatternOffset + 2 * cell;
    if ((c[0] & hsc::kSetInstrument) && c[1] >= hsc::kInstruments) return false;
  }
  return true;
}

}  // namespace

size_t HscKit::SongLength(const uint8_t* song) {
  size_t highest = 0;
  for (size_t i = 0; i < hsc::kOrderPositions; ++i) {
    const uint8_t e = song[hsc::kOrderOffset + i];
    if (e >= 0xB2) break;  // the end of the song
    if (e < hsc::kOrderJump) highest = std::max<size_t>(highest, e);
  }
  return hsc::SongBytes(highest + 1);
}

void HscKit::Call(pc::Regs& r) {
  switch (r.ax.hi()) {
    case kStart: Start(r); return;
    case kStop: Stop(); return;
    default: return;
  }
}

void HscKit::Start(pc::Regs& r) {
  if (playing_) Stop();
  ChannelLevels.fill(kNoNote);
  const uint8_t* song = r.buffer;
  r.carry = true;
  if (!song) return;
  const size_t length = SongLength(song);
  if (length > hsc::SongBytes(hsc::kMaxPatterns)) return;  // a pattern the player has no room for
  if (!PlayerCanPlay(song, length)) {
    machine_.Trace("HSC kit: a song the player cannot play");
    return;
  }
  // Loading initialises the chip and sets every channel's instrument, through the ports.
  SongProvider provider(song, length);
  if (!player_->load(kSongName, provider)) {
    machine_.Trace("HSC kit: not an HSC song");
    return;
  }
  chain_ = r.bx.hi() != 0;
  ticks_ = 0;

  pc::Regs get;
  get.ax = 0x3500 | kUserTick;  // get vector: ES:BX
  machine_.Int(0x21, get);
  old_tick_ = pc::FarPtr{get.bx, get.es};
  pc::Regs set;
  set.ax = 0x2500 | kUserTick;  // set vector from DS:DX
  set.ds = tick_handler_.seg;
  set.dx = tick_handler_.off;
  machine_.Int(0x21, set);
  playing_ = true;
  r.carry = false;
}

void HscKit::Stop() {
  if (!playing_) return;
  pc::Regs set;
  set.ax = 0x2500 | kUserTick;
  set.ds = old_tick_.seg;
  set.dx = old_tick_.off;
  machine_.Int(0x21, set);
  playing_ = false;
  Silence();
  ChannelLevels.fill(kNoNote);
}

// Every channel to its softest level with the fastest release, then key off: quiet within a few
// milliseconds whatever the instruments were.
void HscKit::Silence() {
  for (int ch = 0; ch < opl::kChannels; ++ch) {
    const uint8_t op = opl::kModulatorOffset[static_cast<size_t>(ch)];
    for (uint8_t o : {op, static_cast<uint8_t>(op + opl::kCarrierOffset)}) {
      opl_->write(opl::kKslTotalLevel + o, opl::kTotalLevelMask);
      opl_->write(opl::kSustainRelease + o, 0x0F);
    }
    const uint8_t key = static_cast<uint8_t>(opl::kKeyBlockFnum + ch);
    opl_->write(key, opl_->written(key) & ~opl::kKeyOn);
  }
  opl_->write(opl::kRhythm, 0);
}

void HscKit::Tick(pc::Regs& r) {
  const pc::Picos begin = machine_.Now();
  if (playing_) {
    ++ticks_;
    for (uint8_t& level : ChannelLevels) {
      if (level != kNoNote) level = level == 0 ? kNoNote : static_cast<uint8_t>(level - 1);
    }
    player_->update();  // the song loops: the player starts again from its first order entry
    longest_tick_ = std::max(longest_tick_, machine_.Now() - begin);
  }
  if (chain_) machine_.CallHandler(old_tick_, r);
}

void HscKit::KeyOn(int channel, uint8_t carrier_level, uint8_t modulator_level) {
  if (!playing_) return;  // the player's own set-up before the tick is hooked starts no notes
  const int level = (128 - carrier_level - modulator_level) / 8;
  ChannelLevels[static_cast<size_t>(channel)] = static_cast<uint8_t>(std::min(15, level));
}

}  // namespace pxo94nfo
