// The web build has no PNG encoder (no libpng for WebAssembly): its runner refuses --frames-png and
// --screenshot-at before a run starts, so these are reached by nothing; they fail as an output would.
#include "platform/frontend/png.h"

#include "platform/frontend/output.h"

namespace pc {

namespace {
[[noreturn]] void NoPng() { throw OutputError("PNG output is not part of the web build"); }
}  // namespace

void PreparePng(const vga::Frame&, PngPicture&) { NoPng(); }
void EncodePng(const PngPicture&, std::vector<uint8_t>&) { NoPng(); }
std::vector<uint8_t> EncodePng(const vga::Frame&) { NoPng(); }
void EncodePng(const vga::Frame&, std::vector<uint8_t>&) { NoPng(); }
void WritePng(const std::filesystem::path&, const vga::Frame&) { NoPng(); }

}  // namespace pc
