// The run-time library's file operations with I/O checking: open for reading, read, seek, file size,
// close, each a DOS call through INT 21h. A failing call ends the program with the run-time error report
// (RunError), the DOS error number and the location given at open; a read that must deliver its whole
// count and delivers less ends it with error 100 (read error).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace runtime {

// The run-time error report: "Runtime error <code> at <location>" written to standard error through DOS
// (the screen, and the host's standard error), then the end of the process with exit code <code>.
[[noreturn]] void RunError(pc::Machine& machine, int code, std::string_view location);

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

  pc::Machine& machine_;
  std::string location_;
  uint16_t handle_ = 0;
};

}  // namespace runtime
