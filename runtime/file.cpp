/*
 * Loads a register set for each DOS call, raises INT 21h and turns the carry flag into a
 * DosResult. DosFile hands that result back, while File passes it through Checked, which ends the
 * program through RunError on failure, so code after a Checked call sees only success. Calls after
 * Open work on the handle it stored.
 */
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
  // AL holds only the low byte, so code 256 would reach DOS as 0.
  r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
  machine.Int(0x21, r);
  machine.Exit(code);  // function 4Ch does not return
}


DosResult DosFile::Call(pc::Regs& r) {
  machine_.Int(0x21, r);
  if (r.carry) return DosResult{true, r.ax};
  return DosResult{false, r.ax};
}

DosResult DosFile::Open(std::string_view name, uint8_t mode) {
  // Without a NUL, find gives npos and substr keeps the whole name; DOS needs a terminator, which
  // a string_view need not have.
  std::string asciiz(name.substr(0, name.find('\0')));
  asciiz.push_back('\0');
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x3D00 | mode);
  r.buffer = reinterpret_cast<uint8_t*>(asciiz.data());
  const DosResult result = Call(r);
  // On failure AX is an error number, so the old handle stays.
  if (!result.failed) handle_ = r.ax;
  return result;
}

DosResult DosFile::Read(uint8_t* into, uint16_t count) {
  pc::Regs r;
  r.ax = 0x3F00;
  r.bx = handle_;
  r.cx = count;
  r.buffer = into;
  return Call(r);
}

DosResult DosFile::Write(const uint8_t* from, uint16_t count) {
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = handle_;
  r.cx = count;
  r.buffer = const_cast<uint8_t*>(from);  // DOS only reads it
  return Call(r);
}

DosResult DosFile::Seek(uint32_t distance, uint8_t how) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | how);
  r.bx = handle_;
  r.cx = static_cast<uint16_t>(distance >> 16);
  r.dx = static_cast<uint16_t>(distance & 0xFFFF);
  // Call would return AX alone, but the position needs DX too: 70000 comes back as DX = 1, AX =
  // 4464.
  machine_.Int(0x21, r);
  if (r.carry) return DosResult{true, r.ax};
  return DosResult{false, (static_cast<uint32_t>(r.dx) << 16) | r.ax};
}

DosResult DosFile::Close() {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = handle_;
  return Call(r);
}

File::File(pc::Machine& machine, std::string_view name, std::string location)
    : machine_(machine), location_(std::move(location)), dos_(machine) {
  Checked(dos_.Open(name, kOpenRead));
}

void File::Fail(int code) { RunError(machine_, code, location_); }

uint32_t File::Checked(DosResult result) {
  if (result.failed) Fail(result.error());
  return result.value;
}

uint16_t File::Read(uint8_t* into, uint16_t count) { return static_cast<uint16_t>(Checked(dos_.Read(into, count))); }

void File::ReadExact(uint8_t* into, uint16_t count) {
  // A short read leaves carry clear, so Checked lets it pass and the count must be compared here.
  if (Read(into, count) != count) Fail(pc::Dos::kReadFault);
}

void File::Seek(uint32_t position) { Checked(dos_.Seek(position)); }

uint32_t File::Size() {
  // Moving by 0 from the current place only reports the position; it must be taken before the move
  // to the end.
  const uint32_t here = Checked(dos_.Seek(0, 1));
  const uint32_t size = Checked(dos_.Seek(0, 2));
  Seek(here);
  return size;
}

void File::Close() { Checked(dos_.Close()); }

}  // namespace runtime
