/*
 * Recognises the program's own file by its length and keeps a volume serial in its last four
 * bytes. TrackDrive fixes the order: clear the attributes, open, read, compare, each step using
 * what the one before left in the tracking state. A refused attribute change ends the check early
 * with SameDrive 0 and no open file. Otherwise the handle stays open on return, until CloseSelf.
 */
#include "pxo94nfo/drive.h"

#include <algorithm>

#include "pxo94nfo/console.h"
#include "pxo94nfo/viewer.h"
#include "platform/bytes.h"
#include "runtime/file.h"

namespace pxo94nfo {

namespace {

// The most bytes one DOS read is asked for.
constexpr uint32_t kReadPiece = 0x8000;

uint8_t* OwnName() { return reinterpret_cast<uint8_t*>(const_cast<char*>(kOwnFileName)); }

// The own file while it is open.
runtime::DosFile Self(Viewer& v) { return runtime::DosFile(v.machine, v.tracking.SelfHandle); }

// Writes the four serial bytes of SerialInfo offset 2 at the file position; the result is not tested.
void WriteTrailer(Viewer& v) {
  // ReadDriveSerial must have filled SerialInfo first.
  const runtime::DosResult r = Self(v).Write(v.tracking.SerialInfo.data() + 2, 4);
  v.machine.Trace(r.failed ? "trailer write refused" : "trailer written");
}

[[noreturn]] void Corrupt(Viewer& v) {
  Print(v, kCorrupt);
  Print(v, kGoodbye);
  EndProcess(v, kFatalExitCode);
}

}  // namespace

void TrackDrive(Viewer& v) {
  if (!UnprotectSelf(v)) {
    Print(v, kWriteProtected);
    WaitKey(v);
    v.tracking.SameDrive = 0;
    return;
  }
  if (!OpenSelf(v)) Corrupt(v);
  if (!ReadSelf(v)) Corrupt(v);
  CompareSelf(v);
}

bool UnprotectSelf(Viewer& v) {
  pc::Regs r;
  r.ax = 0x4301;
  // Zero attributes clear the read-only flag, which would make the read/write open in OpenSelf
  // fail.
  r.cx = 0;
  r.buffer = OwnName();
  v.machine.Int(0x21, r);
  return !r.carry;
}

bool OpenSelf(Viewer& v) {
  runtime::DosFile file(v.machine);
  if (file.Open(kOwnFileName, runtime::kOpenReadWrite).failed) return false;
  v.tracking.SelfHandle = file.handle();
  v.tracking.SelfOpen = 1;
  return true;
}

bool ReadSelf(Viewer& v) {
  TrackingState& t = v.tracking;
  t.BytesRead = 0;
  while (t.BytesRead < t.SelfBufferSize) {
    // The 8000h cap keeps the request within 16 bits: 70000 bytes would be asked for as 32768,
    // 32768 and 4464.
    const uint32_t ask = std::min(kReadPiece, t.SelfBufferSize - t.BytesRead);
    const runtime::DosResult r = Self(v).Read(t.SelfBuffer.data() + t.BytesRead, static_cast<uint16_t>(ask));
    if (r.failed) return false;
    t.BytesRead += r.value;
    if (r.value < ask) break;  // the end of the file
  }
  return true;
}

void CompareSelf(Viewer& v) {
  TrackingState& t = v.tracking;
  if (t.ExpectedSize < 4) Corrupt(v);  // an executable whose size was never put in
  // With ExpectedSize 50000, a read of 50000 bytes has its trailer at 49996, a read of 49996 has
  // none yet, and any other count is corrupt.
  if (t.BytesRead == t.ExpectedSize) {
    ReadDriveSerial(v);
    const uint8_t* trailer = t.SelfBuffer.data() + (t.ExpectedSize - 4);
    const uint16_t low = pc::Word(trailer);
    const uint16_t high = pc::Word(trailer + 2);
    if (low == static_cast<uint16_t>(t.DriveSerial & 0xFFFF) && high == static_cast<uint16_t>(t.DriveSerial >> 16)) {
      Print(v, kSameDrive);
      t.SameDrive = 1;
      return;
    }
    // Reading left the position at the end, so it must go back for the old serial to be
    // overwritten.
    Self(v).Seek(t.ExpectedSize - 4);
    WriteTrailer(v);
    Print(v, kNewDrive);
    t.SameDrive = 0;
  } else if (t.BytesRead == t.ExpectedSize - 4) {
    ReadDriveSerial(v);
    Print(v, kVirgin);
    // No seek here: the position is already at the end, so the four bytes are appended and the
    // next start finds ExpectedSize.
    WriteTrailer(v);
    t.SameDrive = 0;
  } else {
    Corrupt(v);
  }
}

void ReadDriveSerial(Viewer& v) {
  TrackingState& t = v.tracking;
  pc::Regs r;
  r.ax = 0x6900;
  // Drive 0 means the default drive, where the relative own name is also looked up. DOS fills in a
  // word first, then the serial, hence offset 2.
  r.bx = 0;
  r.buffer = t.SerialInfo.data();
  v.machine.Int(0x21, r);
  const uint8_t* s = t.SerialInfo.data() + 2;
  t.DriveSerial = pc::Dword(s);
}

void CloseSelf(Viewer& v) {
  // The flag makes this a no-op after the write-protected path or a second call.
  if (!v.tracking.SelfOpen) return;
  Self(v).Close();
  v.tracking.SelfOpen = 0;
}

}  // namespace pxo94nfo
