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
#include "platform/machine.h"

namespace dawnsight {

class GifLoader {
 public:
  GifLoader(pc::Machine& machine, VgaLayer& vga, Palette& palette);
  GifLoader(const GifLoader&) = delete;
  GifLoader& operator=(const GifLoader&) = delete;

  // Loads the GIF file name to target (DrawTarget) at (x, y); any non-zero transparent skips pixels of
  // value 0. Installs the file's colour tables.
  void LoadGifFile(std::string_view name, uint16_t x, uint16_t y, uint16_t target, uint8_t transparent);

  void GifOpen();
  void GifRead(uint16_t count);
  void GifSeek(uint16_t high, uint16_t low);
  void GifClose();
  void GifPaletteToScratch();
  void SetDacFromScratch();
  void GifNextSubBlock();
  uint8_t GifNextByte();
  uint16_t GifReadCode();

  pc::Machine& machine;
  VgaLayer& vga;
  Palette& palette;

  std::array<char, 16> GifFileName{};     // the name and a NUL byte
  uint16_t GifHandle = 0;                 // DOS file handle
  std::array<uint8_t, 768> GifBuffer{};   // headers, colour tables, data sub-blocks
  uint16_t GifBufPos = 0;                 // index of the next data byte in GifBuffer
  uint16_t GifBlockLeft = 0;              // data bytes left in the current sub-block
  std::array<uint8_t, 768> PaletteScratch{};  // colour table in 6-bit values
  // Code reader.
  uint16_t CodeByte = 0;   // the current byte
  uint16_t CodeBits = 0;   // bits of it not yet taken, 0..7
  uint16_t CodeSize = 9;   // 9..12
  // LZW state.
  uint16_t NextCode = 258;   // next free code
  uint16_t MaxCode = 511;    // largest code of the current size
  uint16_t OldCode = 0;
  uint16_t FirstChar = 0;    // first character of the last string
  uint16_t StackCount = 0;   // characters on the decode stack
  std::vector<uint16_t> Prefix;  // 4096 words
  std::vector<uint16_t> Suffix;  // 4096 words
  std::array<uint16_t, 641> DecodeStack{};

 private:
  [[noreturn]] void Fail(int code);
  void Decode(std::vector<uint8_t>& block, uint32_t q);
  void Push(uint16_t c);

  std::string location_;
  bool data_ended_ = false;  // a zero-length sub-block came before the end code
};

}  // namespace dawnsight
