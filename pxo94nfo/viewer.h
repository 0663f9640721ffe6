// The state of the viewer: every global of the program in one place, so that a test can run one procedure
// on a fresh machine without leftovers from another.
//
// A Viewer holds the machine it runs on, the data block it shows (InfoData, built into the program), and
// the globals of its units: the self-check and drive tracking, the text-mode layer, the music calls and
// the chapter viewer, each with its initial value at program load.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pxo94nfo/music.h"
#include "platform/machine.h"

namespace pxo94nfo {

// The self-check and drive tracking.
struct TrackingState {
  uint32_t ExpectedSize = 0;             // size of the delivered executable plus 4 (put in after linking)
  uint32_t SelfBufferSize = 0;           // most bytes read from the own file; larger than ExpectedSize
  uint8_t SameDrive = 0;                 // 1 when this copy is still on the drive it last ran from
  std::vector<uint8_t> SelfBuffer;       // receives the start of the own file (SelfBufferSize bytes)
  uint32_t BytesRead = 0;                // byte count of that read
  uint16_t SelfHandle = 0;               // DOS handle of the own file while it is open
  uint8_t SelfOpen = 0;                  // 1 once OpenSelf succeeded in this run
  std::array<uint8_t, 25> SerialInfo{};  // the record of DOS function 69h; every byte 01h at load
  uint32_t DriveSerial = 0;              // the serial number taken from SerialInfo offset 2
};

// The chapter viewer.
struct ChapterState {
  uint8_t CurrentChapter = 0;  // chapter index shown, 0..9
  uint8_t TopLine = 0;         // chapter line in the window's top row
  uint8_t ChapterLines = 0;    // line count of the shown chapter; 22 for F1
  uint8_t TitleFlags = 0x01;   // bit 0: F1 page A (else B); bit 1: a page switch redraws F1 without the box
  uint8_t StatusReady = 0;     // status rows built and raised
  uint8_t FlashLevel = 0;      // grey level 0..63 of colour 7 (colour 8 gets 63 minus it)
  uint8_t FlashFalling = 0;    // the level is falling
  uint8_t FlashDivider = 0;    // loop passes between level steps
};

struct Viewer {
  Viewer(pc::Machine& m, const uint8_t* info);
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  pc::Machine& machine;
  const uint8_t* InfoData;       // the read-only data block (song, logo, intro, title art, chapters, end box)

  TrackingState tracking;
  uint16_t LineCompareValue = 0;  // the text-mode layer's split-screen scan line
  MusicState music;
  ChapterState chapters;
};

}  // namespace pxo94nfo
