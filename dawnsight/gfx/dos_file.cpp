/*
 * Opens, reads, positions, measures and closes a file by filling a register set and raising
 * interrupt 21h on the machine. A call that comes back with carry set goes to the run-time error
 * report, with the code from AX and the location given at construction. The constructor obtains
 * the handle that every later call passes in BX.
 */
#include "dawnsight/gfx/dos_file.h"

#include "platform/dos/dos.h"

namespace dawnsight {

DosFile::DosFile(pc::Machine& machine, std::string_view name, std::string location)
    : machine_(machine), location_(std::move(location)) {
  std::string asciiz(name);
  asciiz.push_back('\0');
  pc::Regs r;
  r.ax = 0x3D00;
  r.buffer = reinterpret_cast<uint8_t*>(asciiz.data());
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  handle_ = r.ax;
}

void DosFile::Fail(int code) { machine_.dos().RuntimeError(code, location_); }

uint16_t DosFile::Read(uint8_t* into, uint16_t count) {
  pc::Regs r;
  r.ax = 0x3F00;
  r.bx = handle_;
  r.cx = count;
  r.buffer = into;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  return r.ax;
}

void DosFile::ReadExact(uint8_t* into, uint16_t count) {
  if (Read(into, count) != count) Fail(pc::Dos::kReadFault);
}

void DosFile::Seek(uint32_t position) {
  pc::Regs r;
  r.ax = 0x4200;
  r.bx = handle_;
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position & 0xFFFF);
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
}

uint32_t DosFile::Size() {
  pc::Regs r;
  r.ax = 0x4201;  // where we are
  r.bx = handle_;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  const uint32_t here = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  // DX still holds the high word of the position; cleared registers make the next seek go to
  // offset 0 from the end.
  r = pc::Regs{};
  r.ax = 0x4202;
  r.bx = handle_;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  const uint32_t size = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  Seek(here);
  return size;
}

void DosFile::Close() {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = handle_;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
}

}  // namespace dawnsight
