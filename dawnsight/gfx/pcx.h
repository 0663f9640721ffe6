// Picture loading from the image archives and from PCX files.
//
// Models the demo's PCX subset: a 128-byte header of which only the manufacturer byte, the bits per
// pixel and the window are read, run-length data decoded as one plane of width bytes per row, and the
// 769-byte palette trailer. Pixels go to a DrawTarget: 0..3 an unchained page (one Map Mask write per
// pixel), any other value the segment of a 64 KB buffer with 320-byte rows. The archives' offsets and
// sizes come from archive_directory.h. Files are opened for reading only. A file that cannot be opened
// or read, or a palette trailer that is short, ends the program with the run-time error report; a header
// that fails the check is silently ignored. Leaves out: every other PCX variant (planes, padding,
// versions, 16-colour palettes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dawnsight/gfx/gif.h"
#include "dawnsight/gfx/palette.h"
#include "dawnsight/gfx/vga.h"
#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace runtime {
class File;
}

namespace dawnsight {

class PcxLoader {
 public:
  PcxLoader(pc::Machine& machine, VgaLayer& vga, Palette& palette, GifLoader& gif)
      : machine(machine), vga(vga), palette(palette), gif(gif) {}
  PcxLoader(const PcxLoader&) = delete;
  PcxLoader& operator=(const PcxLoader&) = delete;

  // Image n of archive 1 ("sighting.pxo") or 11 ("part1.pxo") to target at (x, y); its palette is
  // installed unless keepPalette is non-zero. transparent = 1 skips pixels of value 0. Archive codes and
  // image numbers outside the directories load nothing.
  void LoadArchiveImage(u16 archive, u16 image, u16 x, u16 y, u16 target, u8 transparent, u8 keepPalette);
  // The PCX file name to target at (x, y); its palette is always installed.
  void LoadPcxFile(std::string_view name, u16 x, u16 y, u16 target, u8 transparent);
  // format 1: LoadPcxFile; format 0: LoadGifFile; anything else: nothing.
  void LoadPicture(std::string_view name, u16 x, u16 y, u16 target, u8 transparent, u8 format);

  pc::Machine& machine;
  VgaLayer& vga;
  Palette& palette;
  GifLoader& gif;

 private:
  // Header check and run-length decoding (the header is in PcxBuffer); false when the header is refused.
  bool DecodePixels(runtime::File& file, u16 x, u16 y, u16 target, u8 transparent);
  void PutPixel(u16 x, u16 col, u16 row, u16 target, u8 transparent, u8 v);
  // Reads the trailer at position; installs the palette when it is marked and install is true.
  void ReadPaletteTrailer(runtime::File& file, u32 position, bool install);

  std::array<u8, 2048> PcxBuffer{};  // file data: the header, the run-length blocks, the trailer
};

}  // namespace dawnsight
