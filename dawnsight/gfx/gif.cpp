#include "dawnsight/gfx/gif.h"

#include <algorithm>

#include "dawnsight/gfx/cost.h"
#include "platform/vga/ports.h"
#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "runtime/file.h"

namespace dawnsight {

namespace {

constexpr uint16_t kClearCode = 256;
constexpr uint16_t kEndCode = 257;
constexpr uint16_t kFirstFree = 258;
constexpr uint16_t kTableSize = 4096;
constexpr uint32_t kWorkBlockBytes = 64000;

}  // namespace

GifLoader::GifLoader(pc::Machine& machine, VgaLayer& vga, Palette& palette)
    : machine(machine), vga(vga), palette(palette), Prefix(kTableSize, 0), Suffix(kTableSize, 0) {}

void GifLoader::Fail(int code) { runtime::RunError(machine, code, location_); }

void GifLoader::GifOpen() {
  pc::Regs r;
  r.ax = 0x3D00;
  r.buffer = reinterpret_cast<uint8_t*>(GifFileName.data());
  machine.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  GifHandle = r.ax;
}

void GifLoader::GifRead(uint16_t count) {
  pc::Regs r;
  r.ax = 0x3F00;
  r.bx = GifHandle;
  r.cx = count;
  r.buffer = GifBuffer.data();
  machine.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  if (r.ax != count) Fail(pc::Dos::kReadFault);
  machine.ChargeRamBytes(count);
}

void GifLoader::GifSeek(uint16_t high, uint16_t low) {
  pc::Regs r;
  r.ax = 0x4200;
  r.bx = GifHandle;
  r.cx = high;
  r.dx = low;
  machine.Int(0x21, r);
  if (r.carry) Fail(r.ax);
}

void GifLoader::GifClose() {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = GifHandle;
  machine.Int(0x21, r);
  if (r.carry) Fail(r.ax);
}

void GifLoader::GifPaletteToScratch() {
  for (int i = 0; i < 768; ++i) PaletteScratch[i] = static_cast<uint8_t>(GifBuffer[i] / 4);
  machine.Cycles(768 * cost::kSegmentOpPerByte);
}

void GifLoader::SetDacFromScratch() { palette.SetDacBlock(0, 256, PaletteScratch.data()); }

void GifLoader::GifNextSubBlock() {
  GifRead(1);
  GifBlockLeft = GifBuffer[0];
  if (GifBlockLeft != 0) GifRead(GifBlockLeft);
}

uint8_t GifLoader::GifNextByte() {
  if (GifBlockLeft == 0) {
    GifNextSubBlock();
    GifBufPos = 0;
    if (GifBlockLeft == 0) {
      // The data's terminator came before the end code: the picture ends here.
      data_ended_ = true;
      GifBlockLeft = 1;  // the caller's decrement leaves 0, so the terminator is read once only
      return 0;
    }
  }
  return GifBuffer[GifBufPos++];
}

uint16_t GifLoader::GifReadCode() {
  uint16_t code = static_cast<uint16_t>(CodeByte >> (8 - CodeBits));
  uint16_t have = CodeBits;
  while (have < CodeSize && !data_ended_) {
    CodeByte = GifNextByte();
    --GifBlockLeft;
    const uint16_t take = static_cast<uint16_t>(std::min<int>(CodeSize - have, 8));
    code = static_cast<uint16_t>(code | ((CodeByte & ((1u << take) - 1)) << have));
    have = static_cast<uint16_t>(have + take);
    CodeBits = static_cast<uint16_t>(8 - take);
  }
  if (data_ended_) return kEndCode;
  return code;
}

void GifLoader::Push(uint16_t c) {
  // A string longer than the stack keeps its last characters only; the stack is never overrun.
  if (StackCount < DecodeStack.size()) DecodeStack[StackCount++] = c;
}

void GifLoader::Decode(std::vector<uint8_t>& block, uint32_t q) {
  // The quarters: quarter 0 at the block's start, quarter k at k*16*(q div 16).
  std::array<uint32_t, 4> start{};
  for (uint32_t k = 1; k < 4; ++k) start[k] = k * 16 * (q / 16);
  std::array<uint32_t, 4> next{};  // next index in each quarter
  uint32_t quarter = 0;
  int64_t cycles = 0;
  auto output = [&](uint16_t c) {
    const uint32_t at = start[quarter] + next[quarter];
    if (next[quarter] < q && at < kWorkBlockBytes) block[at] = static_cast<uint8_t>(c);
    ++next[quarter];
    quarter = (quarter + 1) & 3;
    cycles += cost::kGifPerPixel;
  };

  CodeSize = 9;
  MaxCode = 511;
  NextCode = kFirstFree;
  StackCount = 0;
  CodeBits = 0;
  CodeByte = 0;
  GifBlockLeft = 0;
  data_ended_ = false;
  for (;;) {
    if (cycles > 20000) {
      machine.Cycles(cycles);
      cycles = 0;
    }
    cycles += cost::kGifPerCode;
    uint16_t code = GifReadCode();
    if (code == kEndCode) break;
    if (code == kClearCode) {
      CodeSize = 9;
      MaxCode = 511;
      NextCode = kFirstFree;
      code = GifReadCode();
      if (data_ended_) break;
      output(code);
      OldCode = code;
      FirstChar = code;
      continue;
    }
    const uint16_t in = code;
    if (code >= NextCode) {
      Push(FirstChar);
      code = OldCode;
    }
    // Walk the string back to its root; a walk longer than the stack stops there (a looped table).
    while (code >= 256 && StackCount < DecodeStack.size()) {
      Push(Suffix[code]);
      code = Prefix[code];
    }
    code &= 0xFF;
    Push(code);
    FirstChar = code;
    while (StackCount > 0) output(DecodeStack[--StackCount]);
    // A full table stops growing: later codes are decoded with what it holds.
    if (NextCode < kTableSize) {
      Prefix[NextCode] = OldCode;
      Suffix[NextCode] = FirstChar;
      ++NextCode;
    }
    OldCode = in;
    if (NextCode > MaxCode && CodeSize < 12) {
      ++CodeSize;
      MaxCode = static_cast<uint16_t>((1u << CodeSize) - 1);
    }
  }
  machine.Cycles(cycles);
}

void GifLoader::LoadGifFile(std::string_view name, uint16_t x, uint16_t y, uint16_t target, uint8_t transparent) {
  const uint16_t start = target <= 3 ? static_cast<uint16_t>(target * kPageBytes + x / 4 + y * 80)
                                     : static_cast<uint16_t>(y * kRowPitch + x);
  GifFileName.fill('\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), GifFileName.size() - 1), GifFileName.begin());
  location_ = "LoadGifFile(" + std::string(GifFileName.data()) + ")";
  std::vector<uint8_t> block(kWorkBlockBytes, 0);

  GifOpen();
  GifSeek(0, 13);
  GifRead(768);
  GifPaletteToScratch();
  SetDacFromScratch();
  GifRead(1);
  while (GifBuffer[0] == 0x21) {
    GifRead(1);  // label
    uint8_t length;
    do {
      GifRead(1);
      length = GifBuffer[0];
      if (length != 0) GifRead(length);
    } while (length != 0);
    GifRead(1);
  }
  // The image descriptor, then its local colour table if it has one, then the minimum code size byte
  // (read and ignored: 8 is assumed), in the order in which a GIF file holds them.
  GifRead(9);
  const uint16_t width = pc::Word(&GifBuffer[4]);
  const uint16_t height = pc::Word(&GifBuffer[6]);
  const uint8_t flags = GifBuffer[8];
  const uint32_t q = static_cast<uint32_t>(width / 4) * height;
  if (flags & 0x80) {
    GifRead(768);
    GifPaletteToScratch();
    SetDacFromScratch();
  }
  GifRead(1);
  Decode(block, q);
  GifClose();

  const uint32_t quarter_bytes = std::min(q, kWorkBlockBytes);
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t from = k * 16 * (q / 16);
    if (target <= 3) {
      machine.Out16(pc::vga::kSeqIndex, static_cast<uint16_t>(pc::vga::kSeqMapMask | ((1u << k) << 8)));
      const uint32_t end = (target + 1u) * kPageBytes;
      for (uint32_t j = 0; j < quarter_bytes && from + j < kWorkBlockBytes; ++j) {
        const uint32_t off = start + j;
        if (off >= end) break;
        const uint8_t v = block[from + j];
        if (transparent == 0 || v != 0) machine.Poke(kVideoMem, static_cast<uint16_t>(off), v);
      }
    } else {
      Buffer dst = vga.Seg(target);
      for (uint32_t j = 0; j < quarter_bytes && from + j < kWorkBlockBytes; ++j) {
        const uint32_t off = start + k + 4 * j;
        if (off >= kWorkBlockBytes) break;
        const uint8_t v = block[from + j];
        if (transparent == 0 || v != 0) dst.Put(static_cast<uint16_t>(off), v);
      }
      machine.ChargeRamBytes(quarter_bytes);
    }
    machine.Cycles(quarter_bytes * cost::kRepMovsbPerByte);
  }
}

}  // namespace dawnsight
