// Placeholder so the tree links until the adapter is built.
#include "platform/vga/vga.h"

namespace pc::vga {
Vga::Vga(Machine& machine) { machine.MapPorts(0x3B0, 0x3DF, this); }
Vga::~Vga() = default;
void Vga::Reset() {}
uint8_t Vga::In(uint16_t) { return 0; }
void Vga::Out(uint16_t, uint8_t) {}
uint8_t Vga::ReadMem(uint32_t) { return 0; }
void Vga::WriteMem(uint32_t, uint8_t) {}
Picos Vga::NextEvent() const { return INT64_MAX; }
void Vga::RunUntil(Picos) {}
Picos Vga::NextStatusChange() const { return INT64_MAX; }
void Vga::SetFrameHandler(std::function<void(const Frame&)>) {}
void Vga::SetRendering(bool) {}
int64_t Vga::FrameNumber() const { return 0; }
}  // namespace pc::vga
