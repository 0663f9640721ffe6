#include "runtime/file.h"

#include <string>

#include "platform/dos/dos.h"
#include "platform/regs.h"

namespace runtime {

void RunError(pc::Machine& machine, int code, std::string_view location) {
  // The report goes to standard error (AH = 40h, BX = 2), which DOS shows on the console; then the
  // process ends (AH = 4Ch) with the error number as its exit code.
  std::string line = "Runtime error " + std::to_string(code) + " at " + std::string(location) + "\r\n";
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<uint16_t>(line.size());
  r.buffer = reinterpret_cast<uint8_t*>(line.data());
  machine.Int(0x21, r);
  r = pc::Regs{};
  r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
  machine.Int(0x21, r);
  machine.Exit(code);  // function 4Ch does not return
}


File::File(pc::Machine& machine, std::string_view name, std::string location)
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

void File::Fail(int code) { RunError(machine_, code, location_); }

uint16_t File::Read(uint8_t* into, uint16_t count) {
  pc::Regs r;
  r.ax = 0x3F00;
  r.bx = handle_;
  r.cx = count;
  r.buffer = into;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  return r.ax;
}

void File::ReadExact(uint8_t* into, uint16_t count) {
  if (Read(into, count) != count) Fail(pc::Dos::kReadFault);
}

void File::Seek(uint32_t position) {
  pc::Regs r;
  r.ax = 0x4200;
  r.bx = handle_;
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position & 0xFFFF);
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
}

uint32_t File::Size() {
  pc::Regs r;
  r.ax = 0x4201;  // where we are
  r.bx = handle_;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  const uint32_t here = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  r = pc::Regs{};
  r.ax = 0x4202;
  r.bx = handle_;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
  const uint32_t size = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  Seek(here);
  return size;
}

void File::Close() {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = handle_;
  machine_.Int(0x21, r);
  if (r.carry) Fail(r.ax);
}

}  // namespace runtime
