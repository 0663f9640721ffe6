// The DOS file calls (INT 21h: open, read, write, seek, close), each written once, in two flavours.
//
// DosFile makes each call on one handle and returns what it gave: the value (AX, or DX:AX for a seek) or
// the DOS error number when the call failed (carry set); the caller decides what a failure means.
// File is the run-time library's file with I/O checking on top of it: open for reading, read, seek, file
// size, close. A failing call ends the program with the run-time error report (RunError), the DOS error
// number and the location given at open; a read that must deliver its whole count and delivers less ends
// it with error 100 (read error).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "platform/regs.h"

namespace runtime {

// The run-time error report: "Runtime error <code> at <location>" written to standard error through DOS
// (the screen, and the host's standard error), then the end of the process with exit code <code>.
[[noreturn]] void RunError(pc::Machine& machine, int code, std::string_view location);

// What one DOS call gave: failed (carry set) with error, or its value.
struct DosResult {
  bool failed = false;
  uint32_t value = 0;  // AX (DX:AX for a seek); the DOS error number when failed
  uint16_t error() const { return static_cast<uint16_t>(value); }
};

// The access modes of DOS open (AL of function 3Dh).
inline constexpr uint8_t kOpenRead = 0;
inline constexpr uint8_t kOpenReadWrite = 2;

class DosFile {
 public:
  explicit DosFile(pc::Machine& machine, uint16_t handle = 0) : machine_(machine), handle_(handle) {}

  // AH = 3Dh, AL = mode: opens name (the characters up to a NUL byte, if any); the handle on success.
  DosResult Open(std::string_view name, uint8_t mode);
  // AH = 3Fh: reads up to count bytes; the count read.
  DosResult Read(uint8_t* into, uint16_t count);
  // AH = 40h: writes count bytes; the count written.
  DosResult Write(const uint8_t* from, uint16_t count);
  // AH = 42h, AL = how (0 from the start, 1 from here, 2 from the end): moves by distance; the position.
  DosResult Seek(uint32_t distance, uint8_t how = 0);
  // AH = 3Eh.
  DosResult Close();

  uint16_t handle() const { return handle_; }

 private:
  DosResult Call(pc::Regs& r);

  pc::Machine& machine_;
  uint16_t handle_;
};

class File {
 public:
  // Opens name for reading (INT 21h AX = 3D00h); location names the failing place in an error report.
  File(pc::Machine& machine, std::string_view name, std::string location);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to count bytes (AH = 3Fh); returns how many were read.
  uint16_t Read(uint8_t* into, uint16_t count);
  // Reads exactly count bytes or ends the program with error 100.
  void ReadExact(uint8_t* into, uint16_t count);
  // Moves to position from the start (AX = 4200h).
  void Seek(uint32_t position);
  // The file's length (AX = 4202h with 0, then back to where it was).
  uint32_t Size();
  // AH = 3Eh.
  void Close();

 private:
  [[noreturn]] void Fail(int code);

  // The call's value, or the end of the program with its error.
  uint32_t Checked(DosResult result);

  pc::Machine& machine_;
  std::string location_;
  DosFile dos_;
};

}  // namespace runtime
