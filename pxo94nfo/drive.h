// The self-check and drive tracking.
//
// At every start the viewer opens its own executable "pxo94nfo" in the current directory, tests that it
// has exactly the size of the delivered program (ExpectedSize, or ExpectedSize - 4 for a copy that has
// never run), and keeps in the file's last four bytes the volume serial number of the drive it last ran
// from. The outcome picks one of three greetings and sets SameDrive; any other size ends the program as
// corrupt.
//
// The file is read in pieces of at most 32 KB, one DOS read each, as a program whose buffer is larger
// than one call can fill reads it. The trailer is written through the DOS file calls like any write; on
// the virtual PC a running program's own file is written as a copy that replaces it when it is closed
// (see platform/dos/dos.h), so a complete, runnable executable stays in place throughout.
#pragma once

#include <cstdint>

namespace pxo94nfo {

struct Viewer;

// The own file's fixed name, relative to the current directory.
inline constexpr char kOwnFileName[] = "pxo94nfo";

void TrackDrive(Viewer& v);
bool UnprotectSelf(Viewer& v);
bool OpenSelf(Viewer& v);
bool ReadSelf(Viewer& v);
void CompareSelf(Viewer& v);
void ReadDriveSerial(Viewer& v);
void CloseSelf(Viewer& v);

}  // namespace pxo94nfo
