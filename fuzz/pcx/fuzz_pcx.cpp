// Arbitrary bytes as a PCX file and as image 1 of "part1.pxo": the decoder must never write outside its
// buffers. The first byte picks the target, the transparency, the position and which loader runs.
#include "fuzz/fuzz_machine.h"

#include <vector>

// Inputs up to 4 KB: enough for every path of the decoders (a header, runs that fill a whole 320x200
// picture, the palette), and a run each stays short: a larger input only makes each run slower.
constexpr size_t kMaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const uint8_t mode = data[0];
  const uint8_t place = data[1];
  data += 2;
  size -= 2;
  fuzz::Run run;
  const uint16_t target = fuzz::Target(mode);
  const uint16_t x = static_cast<uint16_t>((place & 0x0F) * 23);
  const uint16_t y = static_cast<uint16_t>((place >> 4) * 13);
  const uint8_t transparent = (mode >> 3) & 1;
  try {
    if (mode & 0x80) {
      // The archive reads image 1 from offset 80, its trailer from the end of the directory's size.
      const std::vector<uint8_t> header(80, 0);
      fuzz::WriteInput("part1.pxo", data, size, header.size(), header.data());
      run.gfx->pcx.LoadArchiveImage(11, 1, x, y, target, transparent, (mode >> 4) & 1);
    } else {
      fuzz::WriteInput("pic.pcx", data, size);
      run.gfx->pcx.LoadPcxFile("pic.pcx", x, y, target, transparent);
    }
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
