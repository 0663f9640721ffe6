// Arbitrary bytes as a GIF file: the loader must never write outside its buffers, tables or stack.
// The first byte picks the target and the transparency, the second the position.
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint8_t place = data[1];
  fuzz::Run run;
  const uint16_t target = fuzz::Target(mode);
  fuzz::WriteInput("pic.gif", data + 2, size - 2);
  try {
    run.gfx->gif.LoadGifFile("pic.gif", static_cast<uint16_t>((place & 0x0F) * 23),
                             static_cast<uint16_t>((place >> 4) * 13), target, (mode >> 3) & 1);
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
