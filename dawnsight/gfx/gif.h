// The GIF picture loader.
//
// Models the demo's GIF subset: the 768-byte global colour table read whatever the screen descriptor
// says, extensions skipped, one image with an optional 768-byte local colour table, and LZW data with
// 8-bit roots (clear 256, end 257, codes of 9 to 12 bits read least significant bit first across bytes
// and sub-blocks). Pixels are sorted into four quarters by column modulo 4 while they are decoded, then
// copied into the four planes of an unchained page or, interleaved again, into a 64 KB buffer. File
// access is the loader's own, through DOS. A file that cannot be opened or that ends early ends the
// program with the run-time error report; a full string table stops growing, the decode stack never
// overruns, and pixels beyond the picture or the work block are dropped. Leaves out: interlacing,
// minimum code sizes other than 8, several images, transparency from the graphic control extension.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dawnsight/gfx/palette.h"
#include "dawnsight/gfx/vga.h"
#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

class GifLoader {
 public:
  GifLoader(pc::Machine& machine, VgaLayer& vga, Palette& palette);
  GifLoader(const GifLoader&) = delete;
  GifLoader& operator=(const GifLoader&) = delete;

  // Loads the GIF file name to target (DrawTarget) at (x, y); any non-zero transparent skips pixels of
  // value 0. Installs the file's colour tables.
  void LoadGifFile(std::string_view name, u16 x, u16 y, u16 target, u8 transparent);

  // The loader's steps and state below carry its own names, as the rest of the program calls them; the
  // three references it is given are lower case, as in every unit.
  void GifOpen();
  void GifRead(u16 count);
  void GifSeek(u16 high, u16 low);
  void GifClose();
  void GifPaletteToScratch();
  void SetDacFromScratch();
  void GifNextSubBlock();
  u8 GifNextByte();
  u16 GifReadCode();

  pc::Machine& machine;
  VgaLayer& vga;
  Palette& palette;

  std::array<char, 16> GifFileName{};     // the name and a NUL byte
  u16 GifHandle = 0;                      // DOS file handle
  std::array<u8, 768> GifBuffer{};        // headers, colour tables, data sub-blocks
  u16 GifBufPos = 0;                      // index of the next data byte in GifBuffer
  u16 GifBlockLeft = 0;                   // data bytes left in the current sub-block
  std::array<u8, 768> PaletteScratch{};   // colour table in 6-bit values
  // Code reader.
  u16 CodeByte = 0;  // the current byte
  u16 CodeBits = 0;  // bits of it not yet taken, 0..7
  u16 CodeSize = 9;  // 9..12
  // LZW state.
  u16 NextCode = 258;  // next free code
  u16 MaxCode = 511;   // largest code of the current size
  u16 OldCode = 0;
  u16 FirstChar = 0;        // first character of the last string
  u16 StackCount = 0;       // characters on the decode stack
  std::vector<u16> Prefix;  // 4096 words
  std::vector<u16> Suffix;  // 4096 words
  std::array<u16, 641> DecodeStack{};

 private:
  [[noreturn]] void Fail(int code);
  void Decode(std::vector<u8>& block, u32 q);
  void Push(u16 c);

  std::string ErrorLocation;  // where a run-time error report says the failure was
  bool DataEnded = false;     // a zero-length sub-block came before the end code
};

}  // namespace dawnsight
