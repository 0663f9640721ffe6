/*
 * Reads a GIF picture through DOS, decodes its LZW codes into a 64000-byte block split into four
 * column quarters, and copies those to video planes or a buffer. LoadGifFile takes the parts in
 * file order. The reading steps share GifBuffer, which each GifRead fills from its start, so
 * values must be taken out before the next read. Decode pulls codes through GifReadCode,
 * GifNextByte and GifNextSubBlock, and DataEnded stops it when the data runs out before the end
 * code.
 */
#include "dawnsight/gfx/gif.h"

#include <algorithm>

#include "dawnsight/gfx/cost.h"
#include "dawnsight/wrap.h"
#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "platform/vga/ports.h"
#include "runtime/file.h"

namespace dawnsight {

namespace {

constexpr u16 kClearCode = 256;
constexpr u16 kEndCode = 257;
constexpr u16 kFirstFree = 258;
constexpr u16 kTableSize = 4096;
constexpr u32 kWorkBlockBytes = 64000;

}  // namespace

GifLoader::GifLoader(pc::Machine& machine, VgaLayer& vga, Palette& palette)
    : machine(machine), vga(vga), palette(palette), Prefix(kTableSize, 0), Suffix(kTableSize, 0) {}

void GifLoader::Fail(int code) { runtime::RunError(machine, code, ErrorLocation); }

void GifLoader::GifOpen() {
  runtime::DosFile file(machine);
  const runtime::DosResult r = file.Open(GifFileName.data(), runtime::kOpenRead);
  if (r.failed) Fail(r.error());
  GifHandle = file.handle();
}

void GifLoader::GifRead(u16 count) {
  const runtime::DosResult r = runtime::DosFile(machine, GifHandle).Read(GifBuffer.data(), count);
  if (r.failed) Fail(r.error());
  if (r.value != count) Fail(pc::Dos::kReadFault);
  machine.ChargeRamBytes(count);
}

void GifLoader::GifSeek(u16 high, u16 low) {
  const runtime::DosResult r = runtime::DosFile(machine, GifHandle).Seek((u32{high} << 16) | low);
  if (r.failed) Fail(r.error());
}

void GifLoader::GifClose() {
  const runtime::DosResult r = runtime::DosFile(machine, GifHandle).Close();
  if (r.failed) Fail(r.error());
}

void GifLoader::GifPaletteToScratch() {
  for (int i = 0; i < 768; ++i) PaletteScratch[i] = Wrap8(GifBuffer[i] / 4);
  machine.Cycles(768 * cost::kSegmentOpPerByte);
}

void GifLoader::SetDacFromScratch() { palette.SetDacBlock(0, 256, PaletteScratch.data()); }

void GifLoader::GifNextSubBlock() {
  GifRead(1);
  GifBlockLeft = GifBuffer[0];
  if (GifBlockLeft != 0) GifRead(GifBlockLeft);
}

u8 GifLoader::GifNextByte() {
  if (GifBlockLeft == 0) {
    GifNextSubBlock();
    GifBufPos = 0;
    if (GifBlockLeft == 0) {
      // The data's terminator came before the end code: the picture ends here.
      DataEnded = true;
      GifBlockLeft = 1;  // the caller's decrement leaves 0, so the terminator is read once only
      return 0;
    }
  }
  return GifBuffer[GifBufPos++];
}

u16 GifLoader::GifReadCode() {
  // The bits left over are the top CodeBits bits of CodeByte, and they become the low bits of the
  // new code. With 9-bit codes the first takes 8 bits and then 1, leaving 7; the second starts
  // with those 7 and takes 2 from the next byte, leaving 6.
  u16 code = Wrap16(CodeByte >> (8 - CodeBits));
  u16 have = CodeBits;
  while (have < CodeSize && !DataEnded) {
    CodeByte = GifNextByte();
    --GifBlockLeft;
    const u16 take = Wrap16(std::min<int>(CodeSize - have, 8));
    code = Wrap16(code | ((CodeByte & ((1u << take) - 1)) << have));
    have = Wrap16(have + take);
    CodeBits = Wrap16(8 - take);
  }
  if (DataEnded) return kEndCode;
  return code;
}

void GifLoader::Push(u16 c) {
  // A string longer than the stack keeps its last characters only; the stack is never overrun.
  if (StackCount < DecodeStack.size()) DecodeStack[StackCount++] = c;
}

void GifLoader::Decode(std::vector<u8>& block, u32 q) {
  // The quarters: quarter 0 at the block's start, quarter k at k*16*(q div 16).
  std::array<u32, 4> start{};
  // For a 320x200 picture q is 80*200 = 16000 and the quarters start at 0, 16000, 32000 and 48000.
  // LoadGifFile finds them with the same rounding to a multiple of 16, so both must change
  // together.
  for (u32 k = 1; k < 4; ++k) start[k] = k * 16 * (q / 16);
  std::array<u32, 4> next{};  // next index in each quarter
  u32 quarter = 0;
  int64_t cycles = 0;
  auto output = [&](u16 c) {
    const u32 at = start[quarter] + next[quarter];
    // A pixel that does not fit is dropped, but the counters still move, so later pixels keep
    // their quarter.
    if (next[quarter] < q && at < kWorkBlockBytes) block[at] = Wrap8(c);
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
  DataEnded = false;
  for (;;) {
    if (cycles > 20000) {
      machine.Cycles(cycles);
      cycles = 0;
    }
    cycles += cost::kGifPerCode;
    u16 code = GifReadCode();
    if (code == kEndCode) break;
    if (code == kClearCode) {
      CodeSize = 9;
      MaxCode = 511;
      NextCode = kFirstFree;
      code = GifReadCode();
      // Once the data has ended GifReadCode gives 257, which output would store as a pixel of
      // value 1.
      if (DataEnded) break;
      output(code);
      OldCode = code;
      FirstChar = code;
      continue;
    }
    const u16 in = code;
    // A code not yet in the table stands for the last string followed by its own first character,
    // which is pushed first so that it comes out last. After root 65, code 258 with NextCode at
    // 258 gives 65, 65 and then enters 258 as prefix 65, suffix 65.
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
    // When NextCode reaches 512 the next code is read with 10 bits and MaxCode becomes 1023; at 12
    // bits the size stays until a clear code.
    if (NextCode > MaxCode && CodeSize < 12) {
      ++CodeSize;
      MaxCode = Wrap16((1u << CodeSize) - 1);
    }
  }
  machine.Cycles(cycles);
}

void GifLoader::LoadGifFile(std::string_view name, u16 x, u16 y, u16 target, u8 transparent) {
  // A page offset counts groups of four columns, so x is rounded down to a multiple of 4: x = 10,
  // y = 2 on page 0 gives 2 + 160 = 162.
  const u16 start = target <= 3 ? Wrap16(target * kPageBytes + x / 4 + y * 80) : Wrap16(y * kRowPitch + x);
  GifFileName.fill('\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), GifFileName.size() - 1), GifFileName.begin());
  ErrorLocation = "LoadGifFile(" + std::string(GifFileName.data()) + ")";
  std::vector<u8> block(kWorkBlockBytes, 0);

  GifOpen();
  GifSeek(0, 13);
  GifRead(768);
  GifPaletteToScratch();
  SetDacFromScratch();
  GifRead(1);
  // Each pass skips the label and the sub-blocks up to the zero length, then reads the byte after
  // them. The byte that ends the loop is the image separator, so the 9 bytes read next are the
  // descriptor's fields without it.
  while (GifBuffer[0] == 0x21) {
    GifRead(1);  // label
    u8 length;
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
  const u16 width = pc::Word(&GifBuffer[4]);
  const u16 height = pc::Word(&GifBuffer[6]);
  const u8 flags = GifBuffer[8];
  const u32 q = static_cast<u32>(width / 4) * height;
  if (flags & 0x80) {
    GifRead(768);
    GifPaletteToScratch();
    SetDacFromScratch();
  }
  GifRead(1);
  Decode(block, q);
  GifClose();

  const u32 quarter_bytes = std::min(q, kWorkBlockBytes);
  for (u32 k = 0; k < 4; ++k) {
    const u32 from = k * 16 * (q / 16);
    if (target <= 3) {
      machine.Out16(pc::vga::kSeqIndex, Wrap16(pc::vga::kSeqMapMask | ((1u << k) << 8)));
      const u32 end = (target + 1u) * kPageBytes;
      for (u32 j = 0; j < quarter_bytes && from + j < kWorkBlockBytes; ++j) {
        const u32 off = start + j;
        if (off >= end) break;
        const u8 v = block[from + j];
        if (transparent == 0 || v != 0) machine.Poke(kVideoMem, Wrap16(off), v);
      }
    } else {
      Buffer dst = vga.Seg(target);
      for (u32 j = 0; j < quarter_bytes && from + j < kWorkBlockBytes; ++j) {
        // Puts the columns back in order: pixel 2 of quarter 1 goes to start + 9.
        const u32 off = start + k + 4 * j;
        if (off >= kWorkBlockBytes) break;
        const u8 v = block[from + j];
        if (transparent == 0 || v != 0) dst.Put(Wrap16(off), v);
      }
      machine.ChargeRamBytes(quarter_bytes);
    }
    machine.Cycles(quarter_bytes * cost::kRepMovsbPerByte);
  }
}

}  // namespace dawnsight
